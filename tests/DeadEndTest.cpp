// A level can always be finished, whatever the player pressed and when: leaving a level in
// the middle of an action leaves the next attempt clean, flying begun on the ground ends,
// the closed door stops a character without its costume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "GameTestScene.h"
#include "autoplay/CleanStart.h"
#include "core/Cam.h"
#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/Json.h"
#include "platform/physics/Physics.h"
#include "player/Player.h"
#include "screens/MenuGame.h"
#include "world/EndDoor.h"
#include "world/Hole.h"
#include "world/Whirlwind.h"
#include "world/WoolBall.h"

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

namespace {

int ballsLeft(gametest::GameScene& s) {
  int n = 0;
  for (WoolBall* b : QVBehaviour::GAME->map()->gameObject().getComponentsInChildren<WoolBall>())
    if (b->canBeTake()) ++n;
  (void)s;
  return n;
}

/// Every ball of every type recorded as taken in `level`, as a store that saw another
/// template (or another run) under that number would hold.
void recordAllTaken(kw::Preferences& prefs, int level) {
  for (int type = 0; type < 7; ++type)
    for (int id = 0; id < 80; ++id)
      prefs.setInt("WOOLMAP" + std::to_string(level) + "TYPE" + std::to_string(type) + "ID" + std::to_string(id) + "1",
                   1);
}

}  // namespace

// Stored progress that would lead to a level that cannot be won: the level is built with its
// wool back, and the stock the player holds is kept.
TEST(DeadEnds, TakenWoolThatDoesNotFitTheLevelIsNotApplied) {
  struct Case {
    const char* name;
    std::function<void(kw::Preferences&)> store;
    int level;  ///< the level the game then builds
  } cases[] = {
      {"a zero level row", [](kw::Preferences& p) { p.setInt("LEVEL1", 0); }, 1},
      {"a negative level row", [](kw::Preferences& p) { p.setInt("LEVEL1", -4); }, 1},
      {"a damaged level row", [](kw::Preferences& p) { p.setString("LEVEL1", "3x"); }, 1},
      {"past the last template", [](kw::Preferences& p) { p.setInt("LEVEL1", 12); }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gametest::GameScene s;
    c.store(s.prefs());
    s.prefs().setInt("TUTO_STEP1", 4);
    s.prefs().setInt("WOOLBALL31", 3);
    recordAllTaken(s.prefs(), c.level);
    s.load();
    s.frames(3);
    EXPECT_GT(ballsLeft(s), 20) << "the level's balls are back";
    EXPECT_TRUE(kw::log::contains("does not fit the level being built"));
    EXPECT_EQ(QVBehaviour::DATAMANAGER->GetWoolBalls(3), 3) << "the stock is kept";
  }
}

// Taken records that fit (the player's own, on the template they were taken in) stay applied.
TEST(DeadEnds, TakenWoolOfTheSameLevelStaysTaken) {
  gametest::GameScene s;
  s.prefs().setInt("TUTO_STEP1", 4);
  s.load();
  s.frames(3);
  const int all = ballsLeft(s);
  WoolBall* first = QVBehaviour::GAME->map()->gameObject().getComponentInChildren<WoolBall>();
  first->TakeWool();
  s.frames(60);
  ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
  s.frames(2);
  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  s.frames(3);
  EXPECT_EQ(ballsLeft(s), all - 1);
  EXPECT_FALSE(kw::log::contains("does not fit"));
}

// Past the last template the template is drawn once for the level: a relaunch inside the
// level builds the same one, whatever the random generator gives.
TEST(DeadEnds, TheTemplateDrawnForALevelIsKeptUntilItIsWon) {
  kw::EngineSettings settings;
  settings.dataDir = gametest::tempPath("drawn-template");
  std::filesystem::remove_all(settings.dataDir);
  std::string first;
  for (uint64_t seed : {3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    settings.seed = seed;
    gametest::GameScene s(settings);
    if (first.empty()) s.prefs().setInt("LEVEL1", 11);
    s.load();
    s.frames(3);
    const std::string name = QVBehaviour::GAME->map()->gameObject().name();
    if (first.empty()) first = name;
    EXPECT_EQ(name, first);
  }
}

// A store that could not be opened at launch (a folder stood in the file's place) and opens
// while a level is played: the level is built again from what the store now holds, so the
// level, the stock and the taken wool come from one source.
TEST(DeadEnds, AStoreThatOpensDuringALevelRebuildsTheLevel) {
  namespace fs = std::filesystem;
  kw::EngineSettings settings;
  settings.dataDir = gametest::tempPath("late-store");
  fs::remove_all(settings.dataDir);
  fs::create_directories(settings.dataDir);
  const fs::path file = settings.dataDir / "preferences.sqlite";
  const fs::path saved = settings.dataDir / "saved.sqlite";
  {
    kw::Preferences earlier;
    ASSERT_TRUE(earlier.open(saved));
    earlier.setInt("LEVEL1", 3);
    earlier.setInt("TUTO_STEP1", 4);
    earlier.close();
  }
  fs::create_directories(file);
  gametest::GameScene s(settings);
  ASSERT_FALSE(s.prefs().isOpen()) << "a folder in the way";
  s.prefs().setInt("TUTO_STEP1", 4);
  s.load();
  s.frames(3);
  ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
  s.frames(2);
  ASSERT_EQ(QVBehaviour::GAME->state(), Game::States::Playing);
  EXPECT_EQ(QVBehaviour::GAME->map()->gameObject().name(), "Map0") << "level 1, from memory";

  fs::remove_all(file);
  fs::rename(saved, file);
  for (int i = 0; i < 60 * 10 && !s.prefs().isOpen(); ++i) s.frames(1);
  ASSERT_TRUE(s.prefs().isOpen());
  s.frames(3);
  EXPECT_EQ(QVBehaviour::GAME->state(), Game::States::Home);
  EXPECT_EQ(QVBehaviour::GAME->map()->gameObject().name(), "Map2") << "the file's level 3";
  EXPECT_TRUE(kw::log::contains("the preferences file opened during the level"));
}

// The program through the scenario runner, as a player's fingers would: push Grandma, BACK in
// the middle of the push's jump, PLAY, then drag. The dump shows the next attempt clean: not
// pushing (Grandma's push menu hidden, Grandma in her level, not on the character), the
// character shown, and the drag moving it.
TEST(DeadEnds, BackMidPushThroughTheProgramLeavesTheNextAttemptClean) {
  namespace fs = std::filesystem;
  const fs::path dir = gametest::tempPath("back-mid-push");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path scenario = dir / "run.json";
  std::ofstream(scenario) << R"({"actions": [
    {"at": 0.5, "do": "press", "path": "Game/MenuHome/bPlay"},
    {"at": 1.5, "do": "press", "path": "Game/MenuGame/MenuGrandma/bPushGrandma"},
    {"at": 1.7, "do": "press", "path": "Game/MenuGame/bBack"},
    {"at": 2.5, "do": "press", "path": "Game/MenuHome/bPlay"},
    {"at": 3.0, "do": "finger_down", "x": 624, "y": 896},
    {"at": 3.05, "do": "finger_move", "x": 624, "y": 1096},
    {"at": 4.5, "do": "finger_up"},
    {"at": 5.0, "do": "quit"}
  ]})";
  const fs::path dumpFile = dir / "dump.json";
  // Our own temporary paths (no quotes or spaces), so the command line is safe.
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --data-dir " + (dir / "data").string() +
                          " --scenario " + scenario.string() + " --dump-state " + dumpFile.string() + " > " +
                          (dir / "out.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dumpFile);
  std::stringstream text;
  text << in.rdbuf();
  kw::JsonDocument dump = kw::JsonDocument::parse(text.str());
  ASSERT_TRUE(dump.ok()) << dump.error();
  kw::JsonView player = dump.root().get("player");
  EXPECT_FALSE(player.get("pushing").asBool());
  EXPECT_TRUE(player.get("shown").asBool());
  EXPECT_TRUE(player.get("cameraFollowing").asBool());
  EXPECT_EQ(player.get("unclean").size(), 0u) << player.dump();
  kw::JsonView scene = dump.root().get("scene");
  std::map<std::string, kw::JsonView> byPath;
  for (size_t i = 0; i < scene.size(); ++i) byPath.emplace(scene[i].get("path").asString(), scene[i]);
  ASSERT_TRUE(byPath.count("Player/Character"));
  EXPECT_TRUE(byPath.at("Player/Character").get("active").asBool());
  ASSERT_TRUE(byPath.count("Game/MenuGame/MenuGrandmaPush"));
  EXPECT_FALSE(byPath.at("Game/MenuGame/MenuGrandmaPush").get("activeSelf").asBool()) << "not pushing";
  EXPECT_TRUE(byPath.at("Game/MenuGame/MenuGrandma").get("activeSelf").asBool());
  EXPECT_TRUE(byPath.count("Game/Map0/Grandma")) << "Grandma stands in her level";
  for (const auto& [path, _] : byPath) EXPECT_EQ(path.find("Character/Grandma"), std::string::npos) << path;
  EXPECT_FALSE(byPath.at("Game/MenuGame/Joystick/iBg").get("activeSelf").asBool()) << "no ring without a finger";
  // The start is at z = -15 in the first level's template; the drag ran the character on.
  const kw::JsonView at = byPath.at("Player/Character").get("position");
  EXPECT_GT(at[2].asNumber(), -13.0) << "the character ran";
}
