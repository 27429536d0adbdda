// Draw calls of a steady frame in every level, at one quality: the shadow map, the scene,
// the billboards and the UI, as the renderer counts them. Needs a display (`xvfb-run`).
//
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/draw_calls --quality high
//
//   ./build/bench/draw_calls [--quality low|high|auto] [--levels N] [--frames N]
//
// Each level is played in an engine of its own with a fresh store; the figure is the largest
// count over `--frames` frames (60 by default) after the level has settled for 60 frames.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/ui/Button.h"
#include "platform/window/WindowSystem.h"

int main(int argc, char** argv) {
  kw::Quality quality = kw::Quality::Auto;
  int levels = 8, frames = 60;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--levels") && i + 1 < argc) levels = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc && !kw::parseQuality(argv[++i], quality)) {
      std::fprintf(stderr, "draw_calls: --quality is low, high or auto\n");
      return 2;
    }
  }
  kw::log::setConsole(false);
  std::printf("%-6s %10s %10s %12s\n", "level", "home", "level max", "triangles");
  for (int level = 1; level <= levels; ++level) {
    kw::EngineSettings settings;
    settings.contentDir = KW_SOURCE_DIR "/content";
    settings.seed = 1;
    const auto data = std::filesystem::temp_directory_path() / ("kw-draw-calls-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    settings.dataDir = data;
    settings.frameLength = 1.0 / 60.0;
    int home = 0, most = 0, triangles = 0;
    {
      kw::Engine engine(settings);
      if (!createWindowSystems(engine, quality)) {
        std::fprintf(stderr, "draw_calls: no window (run under xvfb-run)\n");
        return 1;
      }
      const kw::Renderer& r = engine.system<kw::WindowSystem>()->renderer();
      engine.preferences().setInt("LEVEL1", level);  // the game store's level, under its key version 1
      kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
      engine.runFrames(30);
      home = r.lastDrawCalls();
      kw::GameObject* play = engine.scene().findPath("Game/MenuHome/bPlay");
      auto* button = play ? play->getComponent<kw::Button>() : nullptr;
      if (!button || !button->press()) {
        std::fprintf(stderr, "draw_calls: cannot press Game/MenuHome/bPlay\n");
        return 1;
      }
      engine.runFrames(60);
      for (int i = 0; i < frames; ++i) {
        engine.step();
        if (r.lastDrawCalls() > most) {
          most = r.lastDrawCalls();
          triangles = r.lastViewTriangles();
        }
      }
      engine.shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    std::printf("%-6d %10d %10d %12d\n", level, home, most, triangles);
  }
  return 0;
}
