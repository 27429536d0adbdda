// The real game scene, frame by frame: heap allocations and time of one steady frame on the
// home screen, in a level, and in a level with every in-game screen open. Headless by
// default; with a display (`xvfb-run`) and `--windowed` the window, renderer and UI draw
// too, on the real clock. Prints min / median / max of each frame's wall time, the median
// and p99 of its work (frame pacing left out) and the frames per second reached.
//
//   LP_NUM_THREADS=2 xvfb-run -a taskset -c 2,3 ./build/bench/game_frame --windowed --quality low
//
//   ./build/bench/game_frame [--windowed] [--frames N] [--quality low|high|auto] [--level N]
//                            [--screenshots PREFIX] [--size WxH] [--scale F] [--passes]
//
// --level N plays level N (1 the tutorial, 8 the largest); the store lives in a fresh
// temporary folder, never the player's. --screenshots writes the last frame of each case
// as PREFIX-home.png, PREFIX-level.png and PREFIX-screens.png, to compare the look.
// --size sizes the window (points; a phone's 1248x2688 needs an X screen that tall:
// `xvfb-run -s "-screen 0 1248x2688x24"`); --scale holds the 3D at that fraction of it.
// Each windowed case also prints the 3D's scale at its end and the UI pixels drawn again
// per frame (its tiles whose quads changed). --passes waits for the GPU after each of the
// renderer's passes and prints what each took (the frame is then slower than without).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/ui/Button.h"
#include "platform/window/WindowSystem.h"

namespace {

struct Figures {
  double minUs, medianUs, maxUs;
  double allocsPerFrame;
  uint64_t maxAllocsInAFrame;
  double workMedianUs, workP99Us, fps;
  double uiPixelsPerFrame;
};

const kw::Renderer* rendererOf(kw::Engine& engine) {
  auto* ws = engine.system<kw::WindowSystem>();
  return ws ? &ws->renderer() : nullptr;
}

bool passes = false;  // --passes

Figures measure(kw::Engine& engine, int frames) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(frames));
  uint64_t worst = 0;
  engine.setProfiling(false);
  engine.setProfiling(true);  // a fresh profile for this case (made before counting)
  auto last = std::chrono::steady_clock::now();
  const auto start = last;
  const uint64_t before = kwbench::allocations();
  const kw::Renderer* renderer = rendererOf(engine);
  if (auto* ws = engine.system<kw::WindowSystem>(); ws && passes) ws->renderer().setPassTiming(true);
  double uiPixels = 0;
  for (int i = 0; i < frames; ++i) {
    const uint64_t a = kwbench::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    if (engine.settings().frameLength > 0)
      engine.step();
    else
      engine.frame(std::chrono::duration<double>(t0 - last).count());
    last = t0;
    const auto t1 = std::chrono::steady_clock::now();
    worst = std::max(worst, kwbench::allocations() - a);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (renderer) uiPixels += static_cast<double>(renderer->lastUiPixelsDrawn());
  }
  const double allocs = static_cast<double>(kwbench::allocations() - before) / frames;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(us.begin(), us.end());
  const kw::FrameProfile::Stats work = engine.profile()->total();
  return {us.front(),    us[us.size() / 2], us.back(),     allocs,           worst,
          work.medianUs, work.p99Us,        frames / wall, uiPixels / frames};
}

void report(kw::Engine& engine, const char* name, const Figures& f) {
  std::printf("%-16s %9.1f %9.1f %9.1f %12.2f %10llu %11.1f %9.1f %7.1f", name, f.minUs, f.medianUs, f.maxUs,
              f.allocsPerFrame, static_cast<unsigned long long>(f.maxAllocsInAFrame), f.workMedianUs, f.workP99Us,
              f.fps);
  const kw::Renderer* r = rendererOf(engine);
  if (r) std::printf(" %6.3f %10.0f", r->sceneScale(), f.uiPixelsPerFrame);
  std::printf("\n");
  if (r && passes) {
    static const char* const names[] = {"cull", "shadows", "3D", "billboards", "UI tiles", "composite", "present"};
    std::printf("  passes (ms a frame, each waited for):");
    for (int p = 0; p < kw::Renderer::PassCount; ++p)
      std::printf(" %s %.2f", names[p], r->passMs(kw::Renderer::Pass(p)));
    std::printf("\n");
  }
}

bool press(kw::Engine& engine, const char* path) {
  kw::GameObject* o = engine.scene().findPath(path);
  auto* b = o ? o->getComponent<kw::Button>() : nullptr;
  return b && b->press();
}

void show(kw::Engine& engine, const char* path) {
  if (kw::GameObject* o = engine.scene().findPath(path)) o->setActive(true);
}

}  // namespace

int main(int argc, char** argv) {
  bool windowed = false;
  kw::Quality quality = kw::Quality::Auto;
  int frames = 600;
  int level = 1;
  std::string shots;
  int sizeW = 0, sizeH = 0;
  float scale = 0.0f;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &sizeW, &sizeH) != 2) {
      std::fprintf(stderr, "game_frame: --size is WxH\n");
      return 2;
    }
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) scale = static_cast<float>(std::atof(argv[++i]));
    if (!std::strcmp(argv[i], "--level") && i + 1 < argc) level = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--windowed")) windowed = true;
    if (!std::strcmp(argv[i], "--passes")) passes = true;
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--screenshots") && i + 1 < argc) shots = argv[++i];
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc && !kw::parseQuality(argv[++i], quality)) {
      std::fprintf(stderr, "game_frame: --quality is low, high or auto\n");
      return 2;
    }
  }
  kw::log::setConsole(false);
  kw::EngineSettings settings;
  settings.contentDir = KW_SOURCE_DIR "/content";
  settings.seed = 1;
  const auto data = std::filesystem::temp_directory_path() / ("kw-game-frame-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  settings.dataDir = data;
  settings.headless = !windowed;
  settings.frameLength = windowed ? 0.0 : 1.0 / 60.0;  // a window runs on the real clock, as the game does
  kw::Engine engine(settings);
  if (windowed) {
    kw::WindowSettings ws;
    ws.quality = quality;
    ws.sceneScale = scale;
    std::string error;
    auto window = kw::WindowSystem::create(engine, ws, error);
    if (!window) {
      std::fprintf(stderr, "game_frame: no window (run under xvfb-run): %s\n", error.c_str());
      return 1;
    }
    if (sizeW > 0 && sizeH > 0) window->setSize(sizeW, sizeH);
    engine.addSystem(std::move(window));
  }
  engine.preferences().setInt("LEVEL1", level);  // the game store's level, under its key version 1
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");

  std::printf("%s frames, %d measured per case, level %d\n", windowed ? "windowed" : "headless", frames, level);
  if (windowed) std::printf("window %dx%d pixels\n", engine.screen().width, engine.screen().height);
  std::printf("%-16s %9s %9s %9s %12s %10s %11s %9s %7s%s\n", "case", "min (us)", "median", "max", "allocs/frame",
              "max allocs", "work median", "work p99", "fps", windowed ? "  scale  ui px/frame" : "");
  engine.runFrames(120);  // first frames, start hooks, fonts, uploads
  report(engine, "home", measure(engine, frames));
  if (!shots.empty()) kw::takeScreenshot(engine, shots + "-home.png");

  if (!press(engine, "Game/MenuHome/bPlay")) {
    std::fprintf(stderr, "game_frame: cannot press Game/MenuHome/bPlay\n");
    return 1;
  }
  engine.runFrames(120);
  report(engine, "level", measure(engine, frames));
  if (!shots.empty()) kw::takeScreenshot(engine, shots + "-level.png");

  show(engine, "Game/MenuWin");
  show(engine, "Game/MenuLose");
  engine.runFrames(120);
  report(engine, "level + screens", measure(engine, frames));
  if (!shots.empty()) kw::takeScreenshot(engine, shots + "-screens.png");
  engine.shutdown();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return 0;
}
