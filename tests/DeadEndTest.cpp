// A level can always be finished, whatever the player pressed and when: leaving a level in
// the middle of an action leaves the next attempt clean, flying begun on the ground ends,
// the closed door stops a character without its costume.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GameTestScene.h"
#include "autoplay/CleanStart.h"
#include "core/Cam.h"
#include "core/Game.h"
#include "core/Map.h"
#include "platform/physics/Physics.h"
#include "player/Player.h"
#include "screens/MenuGame.h"
#include "world/EndDoor.h"
#include "world/Hole.h"
#include "world/Whirlwind.h"

using namespace Quorvel;

namespace {

/// The game on level `level` (a fresh store otherwise), play pressed.
struct OnLevel : gametest::GameScene {
  explicit OnLevel(int level) {
    prefs().setInt("LEVEL1", level);
    prefs().setInt("TUTO_STEP1", 4);  // past the first level's tutorial
    load();
    frames(3);
    EXPECT_TRUE(press("Game/MenuHome/bPlay"));
    frames(2);
  }
  Player& player() { return *QVBehaviour::PLAYER; }
  Character& character() { return *player().character; }
  Map& map() { return *QVBehaviour::GAME->map(); }
  template <class T>
  T& first() {
    T* t = map().gameObject().getComponentInChildren<T>(true);
    EXPECT_NE(t, nullptr);
    return *t;
  }
  void backAndPlay() {
    ASSERT_TRUE(press("Game/MenuGame/bBack"));
    frames(3);
    ASSERT_TRUE(press("Game/MenuHome/bPlay"));
    frames(2);
  }
  /// The joystick held up for `seconds`: how far the character ran.
  float runUp(double seconds) {
    const glm::vec2 c(engine->screen().width / 2.0f, engine->screen().height / 3.0f);
    const float r = 200.0f * engine->screen().height / 2688.0f;
    const glm::vec3 from = character().transform().position();
    engine->input().push({kw::PointerEvent::Type::Down, 0, c});
    frames(1);
    engine->input().push({kw::PointerEvent::Type::Move, 0, c + glm::vec2(0, r)});
    engine->runSeconds(seconds);
    engine->input().push({kw::PointerEvent::Type::Up, 0, c + glm::vec2(0, r)});
    frames(1);
    glm::vec3 d = character().transform().position() - from;
    d.y = 0;
    return glm::length(d);
  }
};

std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += "\n  " + l;
  return s;
}

}  // namespace

// BACK in the middle of each action, then PLAY: the new attempt starts clean and the
// character can be steered.
TEST(DeadEnds, LeavingMidActionLeavesTheNextAttemptClean) {
  struct Case {
    const char* name;
    int level;
    std::function<void(OnLevel&)> start;  ///< sets the action going
    double seconds;                       ///< into the action when BACK is pressed
  } cases[] = {
      {"pushing Grandma", 1,
       [](OnLevel& s) {
         s.player().grandma->transform().setPosition(s.character().transform().position() + glm::vec3(0, 0, 1.5f));
         s.player().PushGrandma();
       },
       1.0},
      {"mid push jump", 1, [](OnLevel& s) { s.player().PushGrandma(); }, 0.2},
      {"flying", 5, [](OnLevel& s) { s.player().StartFlying(); }, 0.1},
      {"dive into a hole", 4,
       [](OnLevel& s) {
         s.player().SetNewPyjama(Game::Costumes::rabbit);
         s.first<Hole>().TriggerPlayer();
       },
       0.5},
      {"camera flight between holes", 4,
       [](OnLevel& s) {
         s.player().SetNewPyjama(Game::Costumes::rabbit);
         s.first<Hole>().TriggerPlayer();
       },
       0.9},
      {"whirlwind spin", 5,
       [](OnLevel& s) {
         s.player().SetNewPyjama(Game::Costumes::bird);
         s.first<Whirlwind>().TriggerPlayer();
       },
       0.6},
      {"end door jump", 1,
       [](OnLevel& s) {
         s.player().SetNewPyjama(s.first<EndDoor>().dependence);
         s.first<EndDoor>().TriggerPlayer();
       },
       0.4},
      {"knitting", 1,
       [](OnLevel& s) { s.player().grandma->Work(glm::vec4(1.0f), static_cast<int>(Game::Costumes::cat), 0.2f); }, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnLevel s(c.level);
    c.start(s);
    s.engine->runSeconds(c.seconds);
    s.backAndPlay();
    const std::vector<std::string> wrong = uncleanStart(*s.engine);
    EXPECT_TRUE(wrong.empty()) << lines(wrong);
    EXPECT_EQ(QVBehaviour::GAME->state(), Game::States::Playing);
    EXPECT_GT(s.runUp(1.0), 1.5f) << "the character runs again";
  }
}

// The home screen after BACK from a push shows the camera at its base offset, not zoomed out.
TEST(DeadEnds, HomeAfterBackFromAPushIsNotZoomedOut) {
  OnLevel s(1);
  s.player().PushGrandma();
  s.engine->runSeconds(1.0);
  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  s.frames(3);
  Cam& rig = *QVBehaviour::CAM;
  EXPECT_LT(glm::length(rig.qvCamera->transform().localPosition() - rig.basePos()), 1e-3f);
}

// Flying that begins with the character standing on the ground ends at once: the landing ray
// finds the ground under the feet.
TEST(DeadEnds, FlyingBegunOnTheGroundEnds) {
  OnLevel s(5);
  s.engine->runSeconds(0.5);  // settled on the ground
  s.player().StartFlying();
  s.engine->runSeconds(0.2);
  EXPECT_FALSE(s.player().isFlying);
  EXPECT_EQ(kw::Physics::gravity(), s.player().gravityBase());
}

// Without its costume the character stops at the closed door; in it, the door acts.
TEST(DeadEnds, TheClosedDoorStopsACharacterWithoutItsCostume) {
  for (bool dressed : {false, true}) {
    SCOPED_TRACE(dressed ? "in the door's costume" : "without it");
    OnLevel s(1);
    EndDoor& door = s.first<EndDoor>();
    if (dressed) s.player().SetNewPyjama(door.dependence);
    s.frames(2);
    // From 3 m in front of the door, straight at it (the door faces -z).
    kw::Transform& body = s.character().transform();
    const glm::vec3 in = door.transform().rotation() * glm::vec3(0, 0, -1);
    if (s.character().rb) s.character().rb->teleport();
    body.setPosition(door.transform().position() + in * 3.0f + glm::vec3(0, 0.05f, 0));
    s.frames(2);
    const glm::vec2 c(s.engine->screen().width / 2.0f, s.engine->screen().height / 3.0f);
    s.engine->input().push({kw::PointerEvent::Type::Down, 0, c});
    s.frames(1);
    // Screen up is the level's +z for the follow camera; steer along the door's inward axis.
    const float r = 200.0f * s.engine->screen().height / 2688.0f;
    s.engine->input().push({kw::PointerEvent::Type::Move, 0, c + glm::vec2(-in.x, -in.z) * r});
    s.engine->runSeconds(2.5);
    const float past = glm::dot(body.position() - door.transform().position(), -in);
    if (dressed) {
      EXPECT_TRUE(door.isActivated());
    } else {
      EXPECT_FALSE(door.isActivated());
      EXPECT_LT(past, 0.1f) << "stopped in front of the door, not behind it";
      EXPECT_TRUE(s.character().gameObject().activeSelf());
    }
  }
}
