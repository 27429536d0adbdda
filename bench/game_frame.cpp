// The real game scene, frame by frame: heap allocations and time of one steady frame on the
// home screen, in a level, and in a level with every in-game screen open. Headless by
// default; with a display (`xvfb-run`) and `--windowed` the window, renderer and UI draw
// too. Prints min / median / max over the measured frames.
//
//   ./build/bench/game_frame [--windowed] [--frames N] [--quality low|high|auto]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/WindowHooks.h"
#include "platform/ui/Button.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// Replacing the global operators is how the allocations are counted; GCC cannot tell the
// pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Figures {
  double minUs, medianUs, maxUs;
  double allocsPerFrame;
  uint64_t maxAllocsInAFrame;
};

Figures measure(kw::Engine& engine, int frames) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(frames));
  uint64_t worst = 0;
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < frames; ++i) {
    const uint64_t a = g_allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    engine.step();
    const auto t1 = std::chrono::steady_clock::now();
    worst = std::max(worst, g_allocations.load() - a);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  const double allocs = static_cast<double>(g_allocations.load() - before) / frames;
  std::sort(us.begin(), us.end());
  return {us.front(), us[us.size() / 2], us.back(), allocs, worst};
}

void report(const char* name, const Figures& f) {
  std::printf("%-22s %10.1f %10.1f %10.1f %12.2f %10llu\n", name, f.minUs, f.medianUs, f.maxUs, f.allocsPerFrame,
              static_cast<unsigned long long>(f.maxAllocsInAFrame));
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
  int frames = 600;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--windowed")) windowed = true;
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) setenv("KW_QUALITY", argv[++i], 1);
  }
  kw::log::setConsole(false);
  kw::EngineSettings settings;
  settings.contentDir = KW_SOURCE_DIR "/content";
  settings.seed = 1;
  settings.headless = !windowed;
  kw::Engine engine(settings);
  if (windowed && !createWindowSystems(engine)) {
    std::fprintf(stderr, "game_frame: no window (run under xvfb-run)\n");
    return 1;
  }
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");

  std::printf("%s frames, %d measured per case\n", windowed ? "windowed" : "headless", frames);
  std::printf("%-22s %10s %10s %10s %12s %10s\n", "case", "min (us)", "median", "max", "allocs/frame", "max allocs");
  engine.runFrames(120);  // first frames, start hooks, fonts, uploads
  report("home", measure(engine, frames));

  if (!press(engine, "Game/MenuHome/bPlay")) {
    std::fprintf(stderr, "game_frame: cannot press Game/MenuHome/bPlay\n");
    return 1;
  }
  engine.runFrames(120);
  report("level", measure(engine, frames));

  show(engine, "Game/MenuWin");
  show(engine, "Game/MenuLose");
  engine.runFrames(120);
  report("level + screens", measure(engine, frames));
  return 0;
}
