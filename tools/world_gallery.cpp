// Screenshots of the world parts in action, in a window, for a look at how they read from
// the game camera: each shot boots the game's scene, sets a part beside the character's
// start, dresses the character, walks it in and shoots after the given time.
//   world_gallery OUT-FOLDER        (needs a display: xvfb-run -a -s "-screen 0 1280x720x24")
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Game.h"
#include "core/Map.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "player/Player.h"
#include "world/Hole.h"

namespace {

using namespace Quorvel;
namespace fs = std::filesystem;

struct Stage {
  kw::Engine& engine;
  Game* game;
  Player* player;
  Character* character;
  glm::vec3 start;  ///< the character's start in the level

  kw::GameObject* place(const std::string& part, glm::vec3 offset, float yaw = 0.0f) {
    auto tmpl = engine.resources().load<kw::Template>("Parts/" + part);
    if (!tmpl) return nullptr;
    auto r = kw::instantiate(engine.scene(), engine.resources(), *tmpl, start + offset, kw::eulerDegrees({0, yaw, 0}),
                             &game->map()->transform());
    for (auto& e : r.errors) kw::log::error(e.text());
    return r.root;
  }
  /// The character under physics from now on, of `mass` kg.
  void simulate(float mass) {
    if (kw::Rigidbody* rb = character->rb.get()) {
      rb->setKinematic(false);
      rb->setUseGravity(true);
      rb->setMass(mass);
      rb->setConstraints(kw::FreezeRotation);
    }
  }
  /// Ground round a 6 m pond at the start, none under it.
  void bank() {
    const glm::vec3 parts[][2] = {{{0, -0.5f, 6.5f}, {20, 1, 7}},
                                  {{0, -0.5f, -6.5f}, {20, 1, 7}},
                                  {{6.5f, -0.5f, 0}, {7, 1, 6}},
                                  {{-6.5f, -0.5f, 0}, {7, 1, 6}}};
    for (const auto& p : parts) {
      kw::GameObject* o = engine.scene().createObject("Bank", &game->map()->transform());
      o->transform().setPosition(start + p[0]);
      o->transform().setLocalScale(p[1]);
      o->addComponent<kw::MeshFilter>()->primitive = "Box";
      o->addComponent<kw::MeshRenderer>()->materials = {kw::Color(0.62f, 0.81f, 0.5f, 1.0f)};
      o->addComponent<kw::BoxCollider>();
    }
  }
  void walk(glm::vec3 offset) {
    character->transform().setPosition(start + offset);
    engine.runFrames(2);
  }
};

// One picture. set runs once on a freshly booted stage, and the wait begins when it returns.
struct Shot {
  const char* file;
  std::function<void(Stage&)> set;  ///< places, dresses and walks in
  double after;                     ///< s from the walk-in to the picture
};

// In front of the character's start (the level faces +z) and to its right.
const glm::vec3 kAhead{0, 0, 4};

// Twin holes ahead, and the rabbit walked into the first one.
void diveIntoHole(Stage& s) {
  auto* a = s.place("Hole", kAhead)->getComponent<Hole>();
  auto* b = s.place("Hole", kAhead + glm::vec3(5, 0, 3))->getComponent<Hole>();
  a->twinHole = b;
  b->twinHole = a;
  s.player->SetNewPyjama(Game::Costumes::rabbit);
  s.walk(kAhead - glm::vec3(0, 0, 0.9f));
}

const std::vector<Shot> kShots = {
    {"parts.png",
     [](Stage& s) {
       const char* balls[] = {"WoolBallOrange", "WoolBallCream", "WoolBallBrown", "WoolBallGreen",
                              "WoolBallGrey",   "WoolBallPink",  "WoolBallYellow"};
       for (int i = 0; i < 7; ++i) s.place(balls[i], {-4.5f + i * 1.5f, 0, 2});
       s.place("Crate", {-4.5f, 0, 6});
       s.place("Rock", {-1.5f, 0, 6});
       s.place("Whirlwind", {1.5f, 0, 6});
       s.place("Hole", {4.0f, 0, 5}, 180);
       s.place("EndDoor", {0, 0, 10});
       s.place("FingerTuto", {4.5f, 0, 1.5f});
     },
     1.0},
    {"bubble.png",
     [](Stage& s) {
       s.place("Rock", kAhead);
       // Not the bear costume that bursts the rock in a later shot, so the bubble comes up
       // instead. It grows for 0.5 s and is pulsing by the time of the picture.
       s.player->SetNewPyjama(Game::Costumes::cat);
       s.walk(kAhead - glm::vec3(0, 0, 1.6f));
     },
     1.0},
    {"lily_sinking.png",
     [](Stage& s) {
       // The pond lies off the level's ground so the character can fall through.
       s.start = glm::vec3(40, 0, 0);
       // Comes after start was moved, as the banks are laid out around it.
       s.bank();
       s.place("Water", {0, 0, 0});
       s.place("Nenuphar", {0, 0, 0});
       s.place("Nenuphar", {2.2f, 0, 1.5f});
       s.walk({0, 0.06f, 0});
       // Gravity comes on only after walk's frames, so the fall is timed from here. The pad takes
       // 1 s to sink, and 0.45 s catches it on its way down.
       s.simulate(1.0f);
     },
     0.45},
    {"hole_dive.png", diveIntoHole, 0.55},
    {"hole_exit.png", diveIntoHole, 2.42},
    {"whirlwind.png",
     [](Stage& s) {
       s.place("Whirlwind", kAhead);
       s.player->SetNewPyjama(Game::Costumes::bird);
       s.walk(kAhead);
       // The launch is a force, which a kinematic body would ignore, so physics must be on before
       // the 0.25 s run-on ends. The picture then comes about 0.65 s into the spin.
       s.simulate(1.0f);
     },
     0.9},
    {"crate_bursting.png",
     [](Stage& s) {
       // The turn takes 0.5 s and the break follows 0.75 s later, so at 1.45 s the pieces have
       // been flying for about 0.2 s.
       s.place("Crate", kAhead);
       s.player->SetNewPyjama(Game::Costumes::bear);
       s.walk(kAhead - glm::vec3(0, 0, 1.4f));
     },
     1.45},
    {"rock_bursting.png",
     [](Stage& s) {
       s.place("Rock", kAhead);
       s.player->SetNewPyjama(Game::Costumes::bear);
       s.walk(kAhead - glm::vec3(0, 0, 1.6f));
     },
     1.5},
    {"door_opening.png",
     [](Stage& s) {
       // The turn ends at 0.25 s, so the picture shows the character about 0.2 s into its jump,
       // already shrinking.
       s.place("EndDoor", kAhead);
       s.player->SetNewPyjama(Game::Costumes::bear);
       s.walk(kAhead + glm::vec3(0, 0, -0.8f));
     },
     0.45},
};

// Boots an engine, sets up one shot, lets its time pass and saves the picture. Returns false when
// there is no window, the scene lacks its game, player, character or map, or the screenshot fails.
bool shoot(const Shot& shot, const fs::path& out) {
  kw::EngineSettings settings;
  settings.contentDir = fs::path(KW_SOURCE_DIR) / "content";
  settings.headless = false;
  settings.seed = 7;
  kw::Engine engine(settings);
  if (!kw::createWindowSystems(engine)) {
    std::fprintf(stderr, "world_gallery: no window\n");
    return false;
  }
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  engine.runFrames(3);
  Game* game = QVBehaviour::GAME.get();
  Player* player = QVBehaviour::PLAYER.get();
  if (!game || !player || !player->character || !game->map()) return false;
  Character* c = player->character.get();
  // simulate() and the parts skip a missing body or animator without a word, so both references
  // are filled in here if still unset.
  if (!c->rb) c->rb = c->gameObject().getComponent<kw::Rigidbody>();
  if (!c->animator) c->animator = c->gameObject().getComponent<kw::AnimationController>();
  game->setState(Game::States::Playing);
  engine.runFrames(2);
  // The position is read after the state change and its two frames, so it includes any move they
  // make.
  Stage stage{engine, game, player, c, c->transform().position()};
  shot.set(stage);
  engine.runSeconds(shot.after);
  const bool ok = kw::takeScreenshot(engine, (out / shot.file).string());
  engine.shutdown();
  return ok;
}

}  // namespace

// A failed shot doesn't stop the rest. Exits with 2 without a folder, 1 if at least one shot
// failed, else 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: world_gallery OUT-FOLDER\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  int failed = 0;
  for (const Shot& shot : kShots) {
    if (shoot(shot, out))
      std::printf("%s\n", (out / shot.file).c_str());
    else
      ++failed;
  }
  return failed ? 1 : 0;
}
