// The real program, headless: a fresh data folder, a relaunch, and a scenario that plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GameTestScene.h"
#include "core/Map.h"
#include "platform/Json.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/AnimationController.h"
#include "platform/render/MeshFilter.h"
#include "player/Grandma.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
  kw::JsonDocument dump;
  int status = -1;
  kw::JsonView prefs() const { return dump.root().get("preferences"); }
  bool logged(const std::string& text) const {
    kw::JsonView log = dump.root().get("log");
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].get("text").asString() == text) return true;
    return false;
  }
};

// Paths are our own temporary folders (no quotes or spaces), so the command line is safe.
GameRun runGame(const fs::path& dataDir, const std::string& extra) {
  const fs::path dumpFile = dataDir / "dump.json";
  fs::remove(dumpFile);
  std::string cmd = std::string(KW_GAME_EXE) + " --headless --data-dir " + dataDir.string() + " --dump-state " +
                    dumpFile.string() + " " + extra + " > " + (dataDir / "out.txt").string() + " 2>&1";
  GameRun r;
  r.status = std::system(cmd.c_str());
  std::ifstream in(dumpFile);
  std::stringstream text;
  text << in.rdbuf();
  r.dump = kw::JsonDocument::parse(text.str());
  return r;
}

fs::path freshDir(const std::string& name) {
  fs::path d = gametest::tempPath(name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

}  // namespace

TEST(GameEndToEnd, FirstAndSecondLaunch) {
  const fs::path dir = freshDir("e2e-launch");
  GameRun first = runGame(dir, "--frames 5");
  ASSERT_EQ(first.status, 0);
  ASSERT_TRUE(first.dump.ok()) << first.dump.error();
  EXPECT_TRUE(first.logged("[ZezoDuvuz] QVManager : Initialize !"));
  EXPECT_TRUE(first.logged("[ZezoDuvuz][CONFIG][Ads] not init"));
  kw::JsonView p = first.prefs();
  EXPECT_EQ(p.get("QV_PLAYER_LAUNCH_COUNT").asInt(), 1);
  EXPECT_EQ(p.get("FirstConnexion1").asInt(), 1);
  EXPECT_EQ(p.get("CURRENT_PYJAMA1").asInt(), -1);
  EXPECT_TRUE(p.get("TIMESTAMP1").isInteger());
  EXPECT_TRUE(p.get("QV_PLAYER_FIRST_DAY").isString());
  const int64_t timestamp = p.get("TIMESTAMP1").asInt();

  GameRun second = runGame(dir, "--frames 5");
  ASSERT_TRUE(second.dump.ok());
  EXPECT_EQ(second.prefs().get("QV_PLAYER_LAUNCH_COUNT").asInt(), 2);
  EXPECT_EQ(second.prefs().get("TIMESTAMP1").asInt(), timestamp);
}

TEST(GameEndToEnd, PlayThenBackByScenario) {
  const fs::path dir = freshDir("e2e-play");
  const fs::path scenario = dir / "play.json";
  std::ofstream(scenario) << R"({"actions": [
    {"at": 0.2, "do": "press", "path": "Game/MenuHome/bPlay"},
    {"at": 0.5, "do": "press", "path": "Game/MenuGame/bBack"},
    {"at": 0.8, "do": "press", "path": "Game/MenuHome/bPlay"},
    {"at": 1.0, "do": "quit"}]})";
  GameRun r = runGame(dir, "--scenario " + scenario.string());
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(r.dump.ok());
  EXPECT_TRUE(r.logged("POUET 1"));
  // Leaving a level finishes no game, so the orchestrator ignores the second start.
  EXPECT_EQ(r.prefs().get("QV_PLAYER_GAME_COUNT").asInt(), 1);
  EXPECT_EQ(r.prefs().get("LEVEL1").asInt(1), 1);  // leaving does not advance
  kw::JsonView log = r.dump.root().get("log");
  for (size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].get("level").asString(), "error") << log[i].dump();
}

// Content and the component registrations must stay in sync: a renamed type or field, or a
// reference to an object a template no longer has, shows up here as a content error.
TEST(GameContent, SceneAndEveryLevelLoadWithoutErrors) {
  {
    gametest::GameScene s;
    kw::InstantiateResult scene = s.load();
    for (const kw::ContentError& e : scene.errors) ADD_FAILURE() << e.text();
    s.frames(3);  // the first level is built on the first frame
    EXPECT_FALSE(kw::log::contains("content: ")) << "the level built at boot reported errors";
  }
  for (const char* path : {"Maps/Map0", "Maps/Map1"}) {
    SCOPED_TRACE(path);
    gametest::GameScene s;
    auto tmpl = s.engine->resources().load<kw::Template>(path);
    ASSERT_NE(tmpl, nullptr);
    kw::InstantiateResult level = kw::instantiate(s.engine->scene(), s.engine->resources(), *tmpl);
    for (const kw::ContentError& e : level.errors) ADD_FAILURE() << e.text();
    ASSERT_NE(level.root, nullptr);
    s.frames(2);

    Quorvel::Map* map = level.root->getComponent<Quorvel::Map>();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->startPos.get(), nullptr);
    ASSERT_NE(map->grandma.get(), nullptr);
    EXPECT_EQ(map->grandma->gameObject().tag(), "Grandma");
    EXPECT_NE(map->grandma->gameObject().getComponent<kw::AnimationController>(), nullptr);
    // No body of her own, so that pushed (a child of the character) her colliders join the
    // character's body; a solid capsule and a trigger volume for the buttons.
    EXPECT_EQ(map->grandma->gameObject().getComponent<kw::Rigidbody>(), nullptr);
    int solid = 0, triggers = 0;
    for (kw::Collider* c : map->grandma->gameObject().getComponents<kw::Collider>())
      (c->isTrigger() ? triggers : solid)++;
    EXPECT_EQ(solid, 1);
    EXPECT_EQ(triggers, 1);

    // The start stands on solid, static ground.
    auto* world = s.engine->system<kw::PhysicsWorld>();
    ASSERT_NE(world, nullptr);
    kw::RaycastHit hit;
    ASSERT_TRUE(world->raycast(map->startPos->position() + glm::vec3(0, 3, 0), {0, -1, 0}, hit, 10.0f));
    EXPECT_EQ(hit.gameObject()->name(), "Ground");
    EXPECT_EQ(hit.rigidbody.get(), nullptr);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);

    // Every climbable piece is drawn and solid.
    int climbable = 0;
    for (kw::Transform* c : level.root->transform().children()) {
      if (c->gameObject().tag() != "Climbable") continue;
      ++climbable;
      EXPECT_NE(c->gameObject().getComponent<kw::BoxCollider>(), nullptr) << c->gameObject().name();
      EXPECT_NE(c->gameObject().getComponent<kw::MeshFilter>(), nullptr) << c->gameObject().name();
    }
    EXPECT_GE(climbable, 2);
  }
}
