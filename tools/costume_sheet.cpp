// Pictures of the character in each costume, close up, for the costume sheet in docs/:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/costume_sheet OUT-FOLDER
// writes costume-none.png and one costume-<n>.png per costume (0 bear .. 5 bird).
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Cam.h"
#include "core/Game.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/render/PositionConstraint.h"
#include "platform/ui/Button.h"
#include "player/Player.h"

namespace {

void frames(kw::Engine& e, int n) {
  for (int i = 0; i < n; ++i) e.frame(1.0 / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path out = argc > 1 ? argv[1] : ".";
  std::filesystem::create_directories(out);
  if (!kw::windowAvailable()) {
    std::fprintf(stderr, "costume_sheet: needs a display (run it under xvfb-run)\n");
    return 2;
  }
  kw::EngineSettings settings;
  settings.contentDir = std::filesystem::path(KW_SOURCE_DIR) / "content";
  settings.headless = false;
  settings.frameLength = 1.0 / 60.0;
  settings.seed = 1;
  kw::Engine engine(settings);
  if (!kw::createWindowSystems(engine)) return 2;
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  frames(engine, 3);
  if (auto* play = engine.scene().findPath("Game/MenuHome/bPlay")) play->getComponent<kw::Button>()->press();
  frames(engine, 3);
  // No screen over the picture, the camera close in front of the character.
  if (auto* menu = engine.scene().findPath("Game/MenuGame")) menu->setActive(false);
  Quorvel::Player* player = Quorvel::QVBehaviour::PLAYER.get();
  Quorvel::Cam* cam = Quorvel::QVBehaviour::CAM.get();
  if (!player || !cam || !cam->PositionConstraint) return 2;
  kw::Transform& body = player->character->transform();
  body.setRotation(kw::eulerDegrees({0, 145, 0}));  // three quarters: tails show too
  cam->PositionConstraint->offset = {0, 3.1f, -3.9f};
  for (int c = -1; c < 6; ++c) {
    player->SetNewPyjama(c);
    frames(engine, 30);
    const std::string name = c < 0 ? "costume-none.png" : "costume-" + std::to_string(c) + ".png";
    if (!kw::takeScreenshot(engine, (out / name).string())) return 1;
    frames(engine, 1);
  }
  return 0;
}
