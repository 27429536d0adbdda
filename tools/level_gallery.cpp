// Screenshots of every level in a window, as the game camera sees them while the
// autoplayer plays: one shot soon after the play press, one once the first pyjama has been
// worn for a moment (at the level's first costume-gated place).
//   level_gallery OUT-FOLDER        (needs a display: xvfb-run -a -s "-screen 0 1280x720x24")
// Writes OUT-FOLDER/levelN-start.png and levelN-play.png for N = 1 ... numberMaps.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "autoplay/Autoplay.h"
#include "core/Game.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "player/Player.h"

namespace {

using namespace Quorvel;
namespace fs = std::filesystem;

constexpr double kStartShot = 1.5;    // s after the play press
constexpr double kCostumeShot = 2.5;  // s after the first costume is on
constexpr double kGiveUp = 240.0;     // s of a level before the second shot is skipped

/// Plays level `level` from a fresh store; false when no window opens or the level does
/// not start.
bool shoot(int level, const fs::path& out, int& levels) {
  kw::EngineSettings settings;
  settings.contentDir = fs::path(KW_SOURCE_DIR) / "content";
  settings.headless = false;
  settings.seed = 7;
  kw::Engine engine(settings);
  if (!kw::createWindowSystems(engine)) {
    std::fprintf(stderr, "level_gallery: no window\n");
    return false;
  }
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  // Past the tutorial for every level but the first, as after playing the ones before.
  if (DataManager* data = QVBehaviour::DATAMANAGER.get()) {
    data->SetInt(DataManager::LEVEL, level);
    if (level > 1) data->SetInt(DataManager::TUTO_STEP, 4);
  }
  Autoplay::Settings s;
  s.levels = 1;
  engine.addSystem(std::make_unique<Autoplay>(s));
  levels = QVBehaviour::RESOURCESMANAGER ? QVBehaviour::RESOURCESMANAGER->numberMaps : 1;

  Game* game = nullptr;
  double playing = -1.0, dressed = -1.0;
  bool first = false, second = false;
  while (!engine.quitRequested() && engine.time().unscaledTime < kGiveUp) {
    engine.step();
    game = QVBehaviour::GAME.get();
    Player* player = QVBehaviour::PLAYER.get();
    if (!game || !player) continue;
    const double now = engine.time().unscaledTime;
    if (playing < 0 && game->state() == Game::States::Playing) playing = now;
    if (dressed < 0 && player->currentCostume != Game::Costumes::none) dressed = now;
    const std::string name = "level" + std::to_string(level);
    if (!first && playing >= 0 && now - playing >= kStartShot) {
      first = kw::takeScreenshot(engine, (out / (name + "-start.png")).string());
      if (first) std::printf("%s\n", (out / (name + "-start.png")).c_str());
    }
    if (!second && dressed >= 0 && now - dressed >= kCostumeShot) {
      second = kw::takeScreenshot(engine, (out / (name + "-play.png")).string());
      if (second) std::printf("%s\n", (out / (name + "-play.png")).c_str());
      break;
    }
  }
  engine.shutdown();
  return first && second;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: level_gallery OUT-FOLDER\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  kw::log::setConsole(false);
  int failed = 0, levels = 1;
  for (int level = 1; level <= levels; ++level)
    if (!shoot(level, out, levels)) {
      std::fprintf(stderr, "level_gallery: level %d not shot\n", level);
      ++failed;
    }
  return failed ? 1 : 0;
}
