// The autoplayer over every shipped level, from a fresh store, through the real input
// path; and the program's --autoplay flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameTestScene.h"
#include "autoplay/Autoplay.h"
#include "core/Game.h"
#include "core/ResourcesManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace {

using Quorvel::Autoplay;

// Simulated seconds each level may take, play press to win: about twice what it takes.
// A new level needs its own line here.
constexpr double kLimits[] = {40, 60, 50, 45, 45, 55, 80, 130};

TEST(Autoplay, WinsEveryShippedLevelInTurnWithinItsTimeLimit) {
  kw::EngineSettings settings;
  settings.dataDir = gametest::tempPath("autoplay-data");
  std::filesystem::remove_all(settings.dataDir);
  gametest::GameScene s(settings);
  s.load();
  Autoplay::Settings play;
  play.levels = -1;
  play.levelTimeLimit = 200.0;
  Autoplay* autoplay = s.engine->addSystem(std::make_unique<Autoplay>(play));

  const int templates = Quorvel::QVBehaviour::RESOURCESMANAGER->numberMaps;
  ASSERT_EQ(templates, static_cast<int>(std::size(kLimits)));
  for (int frame = 0; frame < 60 * 60 * 20 && !s.engine->quitRequested(); ++frame) s.frames(1);

  EXPECT_FALSE(autoplay->gaveUp());
  ASSERT_EQ(static_cast<int>(autoplay->won().size()), templates) << "levels won before the run stopped";
  for (int i = 0; i < templates; ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    EXPECT_EQ(autoplay->won()[i].level, i + 1);
    EXPECT_LE(autoplay->won()[i].seconds, kLimits[i]);
    std::printf("level %d won in %.1f s of simulated time\n", i + 1, autoplay->won()[i].seconds);
  }
  EXPECT_TRUE(kw::log::contains("[Autoplay]")) << "its decisions are logged";
  EXPECT_FALSE(kw::log::contains("content: ")) << "no level reported content errors";
}

// It presses buttons where they are drawn, like a finger: a sheet over the whole screen
// keeps the play button from it until the sheet goes.
TEST(Autoplay, TapsOnlyWhatAFingerCouldReach) {
  gametest::GameScene s;
  s.load();
  s.engine->addSystem(std::make_unique<Autoplay>());
  kw::GameObject* sheet = s.engine->scene().createObject("Sheet");
  sheet->addComponent<kw::Canvas>()->sortingOrder = 10000;
  sheet->addComponent<kw::Image>()->color = {0, 0, 0, 0.5f};
  s.engine->runSeconds(3.0);
  Quorvel::Game* game = Quorvel::QVBehaviour::GAME.get();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->state(), Quorvel::Game::States::Home);
  EXPECT_TRUE(kw::log::contains("cannot tap Game/MenuHome/bPlay yet"));

  s.engine->scene().destroy(sheet);
  s.engine->runSeconds(2.0);
  EXPECT_EQ(game->state(), Quorvel::Game::States::Playing);
}

// As a guide it decides but touches nothing; a driver that performs what it did a few frames
// late, on fingers numbered its own way (as a browser numbers touches), wins level 1 with it.
TEST(Autoplay, GuideTouchesNothingAndWinsThroughALateDriver) {
  kw::EngineSettings settings;
  settings.dataDir = gametest::tempPath("autoplay-guide");
  std::filesystem::remove_all(settings.dataDir);
  gametest::GameScene s(settings);
  s.load();
  Autoplay::Settings play;
  play.guide = true;
  Autoplay* guide = s.engine->addSystem(std::make_unique<Autoplay>(play));
  Quorvel::Game* game = Quorvel::QVBehaviour::GAME.get();
  ASSERT_NE(game, nullptr);

  for (int frame = 0; frame < 180; ++frame) {
    s.frames(1);
    for (int finger = 0; finger < 3; ++finger) ASSERT_FALSE(s.engine->input().fingerDown(finger)) << "frame " << frame;
  }
  EXPECT_EQ(game->state(), Quorvel::Game::States::Home) << "alone, its tap on PLAY reached nothing";
  EXPECT_STREQ(guide->phase(), "home");
  std::vector<kw::PointerEvent> pending = guide->takeGuided();
  ASSERT_FALSE(pending.empty()) << "it would have tapped PLAY";
  EXPECT_EQ(pending.front().type, kw::PointerEvent::Type::Down);
  EXPECT_TRUE(guide->takeGuided().empty()) << "what was taken is not told again";

  for (int frame = 0; frame < 60 * 120 && guide->won().empty(); ++frame) {
    if (frame % 6 == 0)
      for (kw::PointerEvent e : guide->takeGuided()) {
        e.finger += 3;
        s.engine->input().push(e);
      }
    s.frames(1);
  }
  ASSERT_EQ(guide->won().size(), 1u) << "level 1 not won within 120 s through the driver";
  EXPECT_EQ(guide->won()[0].level, 1);
  EXPECT_EQ(guide->level(), 1);
  EXPECT_STREQ(guide->phase(), "won");
}

// The headless demo of the README: --autoplay ends the run by itself after the last level.
TEST(Autoplay, ProgramFlagPlaysHeadlessAndIsListedInTheHelp) {
  const auto dir = gametest::tempPath("autoplay-program");
  std::filesystem::remove_all(dir);
  const std::string log = (dir.parent_path() / "autoplay-program.log").string();
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --autoplay --seconds 30 --data-dir " + dir.string() +
                          " --log-file " + log + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  EXPECT_NE(text.find("[Autoplay]"), std::string::npos);
  EXPECT_NE(text.find("level 1 won in"), std::string::npos);

  const std::string help = std::string(KW_GAME_EXE) + " --help | grep -q -- --autoplay";
  EXPECT_EQ(std::system(help.c_str()), 0);
  const std::string bad = std::string(KW_GAME_EXE) + " --autoplay=yes > /dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2) << "the flag takes no value";
}

}  // namespace
