// A whole level played by the real program through finger input only: from the home screen
// over a lane of wool to Grandma, the first-level tutorial followed, a cat pyjama crafted, a crate broken, out through
// the end door, and on to the next level. The level is a fixture put in place of the first level of a copy of the
// content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "GameTestScene.h"
#include "platform/Json.h"
#include "platform/ui/RectTransform.h"
#include "screens/MenuGame.h"

namespace {

namespace fs = std::filesystem;

fs::path contentWithTestLevels() {
  const fs::path dir = gametest::tempPath("world-run-content");
  fs::remove_all(dir);
  fs::copy(KW_CONTENT_DIR, dir, fs::copy_options::recursive);
  for (const char* level : {"Map0.json", "Map1.json"})
    fs::copy_file(fs::path(KW_FIXTURE_DIR) / "world/Maps" / level, dir / "Maps" / level,
                  fs::copy_options::overwrite_existing);
  return dir;
}

/// Screen centres of the buttons the run taps, read from the laid-out screens (each shown
/// for the probe), in the program's headless screen size.
std::map<std::string, glm::vec2> buttonCentres(const fs::path& content) {
  kw::EngineSettings settings;
  settings.contentDir = content;
  gametest::GameScene s(settings);
  s.load();
  s.frames(3);
  for (const char* shown : {"Game/MenuGame", "Game/MenuGame/MenuGrandma", "Game/MenuGame/MenuGrandmaPush",
                            "Game/MenuGame/Inventory", "Game/MenuWin"})
    s.object(shown)->setActive(true);
  s.frames(1);
  s.component<Quorvel::MenuGame>("Game/MenuGame")->ShowGrandmaButtons();
  s.object("Game/MenuGame/MenuGrandma/bPyamasInventory")->setActive(true);
  s.object("Game/MenuGame/MenuGrandmaPush/bCancelPushGrandma")->setActive(true);
  s.frames(40);  // past the buttons' grow-in
  std::map<std::string, glm::vec2> out;
  for (const char* path :
       {"Game/MenuHome/bPlay", "Game/MenuGame/MenuGrandma/bPushGrandma",
        "Game/MenuGame/MenuGrandmaPush/bCancelPushGrandma", "Game/MenuGame/MenuGrandma/bPyamasInventory",
        "Game/MenuGame/Inventory/Panel/Grid/Pyjama1/Craft/bCraft", "Game/MenuWin/bNext"}) {
    auto* rect = s.component<kw::RectTransform>(path);
    EXPECT_NE(rect, nullptr) << path;
    if (rect) out[path] = rect->screenRect().center();
  }
  out["joystick"] = {s.engine->screen().width / 2.0f, s.engine->screen().height / 3.0f};
  out["up"] = {0.0f, 200.0f * s.engine->screen().height / 2688.0f};
  return out;
}

std::string at(double t, const char* kind, glm::vec2 p) {
  std::ostringstream o;
  o << R"({"at": )" << t << R"(, "do": ")" << kind << R"(", "x": )" << p.x << R"(, "y": )" << p.y << "},\n";
  return o.str();
}
std::string tap(double t, glm::vec2 p) {
  return at(t, "finger_down", p) + R"({"at": )" + std::to_string(t + 0.1) + R"(, "do": "finger_up"},)" + "\n";
}
/// Holds the joystick towards `dir` (screen right and up) from `from` to `to` seconds.
std::string run(double from, double to, const std::map<std::string, glm::vec2>& b, glm::vec2 dir) {
  const glm::vec2 c = b.at("joystick");
  const glm::vec2 full = dir * b.at("up").y;
  return at(from, "finger_down", c) + at(from + 0.05, "finger_move", c + full * 0.5f) +
         at(from + 0.1, "finger_move", c + full) + R"({"at": )" + std::to_string(to) + R"(, "do": "finger_up"},)" +
         "\n";
}

}  // namespace

TEST(WorldRun, FingersPlayALevelFromHomeThroughGrandmaACrateAndTheDoorToTheNextLevel) {
  const fs::path content = contentWithTestLevels();
  const auto b = buttonCentres(content);
  ASSERT_EQ(b.size(), 8u);

  // Times in seconds from the start; the character runs about 5 m/s, two thirds of that
  // while pushing Grandma.
  std::string actions = tap(0.5, b.at("Game/MenuHome/bPlay"));
  actions += run(1.0, 2.2, b, {0, 1});  // up to Grandma
  actions += tap(3.0, b.at("Game/MenuGame/MenuGrandma/bPushGrandma"));
  actions += run(4.0, 8.0, b, {0, 1});  // pushing her over the lane of wool
  actions += tap(8.5, b.at("Game/MenuGame/MenuGrandmaPush/bCancelPushGrandma"));
  actions += tap(9.0, b.at("Game/MenuGame/MenuGrandma/bPyamasInventory"));
  actions += tap(9.5, b.at("Game/MenuGame/Inventory/Panel/Grid/Pyjama1/Craft/bCraft"));
  actions += run(13.5, 14.0, b, {1, 0});  // the cat steps out beside Grandma
  actions += run(14.2, 16.0, b, {0, 1});  // and into the crate, which blocks the way to the door
  actions += run(17.6, 19.5, b, {0, 1});  // on through it to the door
  actions += tap(21.0, b.at("Game/MenuWin/bNext"));
  actions += R"({"at": 22.0, "do": "quit"})";

  const fs::path dir = gametest::tempPath("world-run");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path scenario = dir / "run.json";
  std::ofstream(scenario) << "{\"actions\": [\n" << actions << "]}";
  const fs::path config = dir / "config.json";
  std::ofstream(config) << R"({"Vibration": true})";  // off in the shipped configuration
  const fs::path dumpFile = dir / "dump.json";
  // Our own temporary paths (no quotes or spaces), so the command line is safe.
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --content " + content.string() + " --data-dir " +
                          dir.string() + " --config " + config.string() + " --scenario " + scenario.string() +
                          " --dump-state " + dumpFile.string() + " > " + (dir / "out.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dumpFile);
  std::stringstream text;
  text << in.rdbuf();
  kw::JsonDocument dump = kw::JsonDocument::parse(text.str());
  ASSERT_TRUE(dump.ok()) << dump.error();
  kw::JsonView prefs = dump.root().get("preferences");

  // Won once: the next level is saved and built, the wool stock is empty again.
  EXPECT_EQ(prefs.get("LEVEL1").asInt(), 2);
  for (int type = 0; type < 7; ++type) EXPECT_EQ(prefs.get("WOOLBALL" + std::to_string(type) + "1").asInt(0), 0);
  bool nextLevel = false;
  kw::JsonView scene = dump.root().get("scene");
  for (size_t i = 0; i < scene.size(); ++i)
    if (scene[i].get("path").asString() == "Game/Map1") nextLevel = true;
  EXPECT_TRUE(nextLevel);

  // The balls taken in level 1 stay recorded, by type and index in their row: orange at 0
  // and 2 in the first ten rows, cream at 1 there and at 0 in the rows of one ball.
  for (const char* key : {"WOOLMAP1TYPE0ID01", "WOOLMAP1TYPE0ID21", "WOOLMAP1TYPE1ID11", "WOOLMAP1TYPE1ID01"})
    EXPECT_EQ(prefs.get(key).asInt(0), 1) << key;
  EXPECT_EQ(prefs.get("TUTO_STEP1").asInt(), 4);

  // The pick-ups were felt, and nothing went wrong on the way.
  EXPECT_GE(dump.root().get("haptics").size(), 1u);
  kw::JsonView log = dump.root().get("log");
  for (size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].get("level").asString(), "error") << log[i].dump();
}
