#pragma once
// The game's scene in play (level 0 on a fresh install), with fingers on the screen: the
// real input path from pointer events through the pan gesture and the joystick to the
// player and the character's body.
#include <glm/glm.hpp>
#include <vector>

#include "GameTestScene.h"
#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "player/Grandma.h"
#include "player/Player.h"
#include "player/UiJoystick.h"
#include "screens/MenuGame.h"

namespace gametest {

struct Playing : GameScene {
  Playing() {
    load();
    frames(3);
    press("Game/MenuHome/bPlay");
    frames(2);
  }
  Quorvel::Game* game() { return component<Quorvel::Game>("Game"); }
  Quorvel::Player* player() { return Quorvel::QVBehaviour::PLAYER.get(); }
  Quorvel::Character* character() { return player()->character.get(); }
  kw::Transform& body() { return character()->transform(); }
  kw::Rigidbody& rb() { return *character()->rb; }
  Quorvel::MenuGame* menu() { return game()->menuGame.get(); }
  Quorvel::UiJoystick* joystick() { return menu()->uiJoystick.get(); }
  Quorvel::Grandma* grandma() { return player()->grandma.get(); }
  Quorvel::DataManager* data() { return Quorvel::QVBehaviour::DATAMANAGER.get(); }
  float radius() const { return 200.0f * engine->screen().height / 2688.0f; }  ///< px
  glm::vec2 centre() const { return {engine->screen().width / 2.0f, engine->screen().height / 3.0f}; }

  void fingerDown(glm::vec2 p) { engine->input().push({kw::PointerEvent::Type::Down, 0, p}); }
  void fingerMove(glm::vec2 p) { engine->input().push({kw::PointerEvent::Type::Move, 0, p}); }
  void fingerUp(glm::vec2 p) { engine->input().push({kw::PointerEvent::Type::Up, 0, p}); }
  /// Holds the joystick at `v` (each component -1..1, screen right and up) from now on.
  void hold(glm::vec2 v) {
    fingerDown(centre());
    frames(1);
    fingerMove(centre() + v * radius());
    frames(1);
    held_ = centre() + v * radius();
  }
  void release() {
    fingerUp(held_);
    frames(1);
  }
  glm::vec3 flatVelocity() {
    glm::vec3 v = rb().velocity();
    v.y = 0;
    return v;
  }
  /// Seconds of simulated time; `each` runs after every frame.
  template <class F>
  void run(double seconds, F each) {
    const int n = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < n; ++i) {
      frames(1);
      each();
    }
  }
  void run(double seconds) { engine->runSeconds(seconds); }

 private:
  glm::vec2 held_{0.0f};
};

}  // namespace gametest
