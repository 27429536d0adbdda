// The real program, headless: a fresh data folder, a relaunch, and a scenario that plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Json.h"
#include "GameTestScene.h"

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
  EXPECT_EQ(r.prefs().get("LEVEL1").asInt(1), 1);              // leaving does not advance
  kw::JsonView log = r.dump.root().get("log");
  for (size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].get("level").asString(), "error") << log[i].dump();
}
