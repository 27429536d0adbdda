// Time a frame spends in the preferences store when every frame writes keys: the flush at
// the end of each frame, over 20,000 frames, on a real file. A frame must never wait for a
// disk sync, so the tail (p99.9, max) is what matters, not the mean. Frames over 1 ms are
// split by cause: "blocked" ones slept in the kernel (a sync, a lock), the others were only
// preempted by a busy machine. The pause (save) and the quit are timed on their own. The
// journal's size is read after every frame (outside the timed flush): its largest is what
// the disk must hold. Frames whose flush left its changes queued (the journal being emptied)
// are counted, and the longest run of them: a kill then loses those frames. The second
// benchmark does the same inside the game's own frames, on the game scene.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/EngineSystem.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double percentile(const std::vector<double>& sorted, double p) {
  const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
  return sorted[i];
}

long voluntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

uintmax_t sizeOr0(const fs::path& p) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(p, ec);
  return ec ? 0 : size;
}

// Frames whose writes stayed queued after their flush, and the longest run of them.
struct Deferred {
  int frames = 0;
  int run = 0;
  int longest = 0;
  void add(bool queued) {
    frames += queued;
    run = queued ? run + 1 : 0;
    longest = std::max(longest, run);
  }
};

// range(0): keys written per frame; range(1): idle microseconds between frames (0 runs them
// back to back; a game at 60 fps leaves the store ~16 ms between flushes).
void BM_FrameWrites(benchmark::State& state) {
  kw::log::setConsole(false);
  const int keys = static_cast<int>(state.range(0));
  const auto gap = std::chrono::microseconds(state.range(1));
  constexpr int kFrames = 20000;
  const fs::path dir = fs::temp_directory_path() / ("kw-prefs-bench-" + std::to_string(getpid()));
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::vector<double> us;
    us.reserve(kFrames);
    int blocked = 0;
    double pauseUs = 0;
    double quitUs = 0;
    uintmax_t walBytes = 0;
    uintmax_t walMax = 0;
    Deferred deferred;
    const fs::path wal = dir / "prefs.db-wal";
    {
      std::optional<kw::Preferences> prefs(std::in_place);
      prefs->open(dir / "prefs.db");
      for (int frame = 0; frame < kFrames; ++frame) {
        // Game-like: counters and flags rewritten, and a new key now and then.
        for (int k = 0; k < keys; ++k) prefs->setInt("KEY" + std::to_string(k), frame + k);
        if (frame % 100 == 0) prefs->setString("WOOLMAP" + std::to_string(frame) + "1", "taken");
        const long switches = voluntarySwitches();
        const auto start = Clock::now();
        prefs->flush();
        us.push_back(microsSince(start));
        if (us.back() > 1000.0 && voluntarySwitches() != switches) ++blocked;
        deferred.add(prefs->pendingCount() > 0);
        walMax = std::max(walMax, sizeOr0(wal));
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
      }
      walBytes = sizeOr0(wal);
      prefs->setInt("PAUSED", 1);
      auto start = Clock::now();
      prefs->save();
      pauseUs = microsSince(start);
      prefs->setInt("QUIT", 1);
      start = Clock::now();
      prefs.reset();  // the quit: the last write, the last checkpoint, closed
      quitUs = microsSince(start);
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["p99.9_us"] = percentile(us, 0.999);
    state.counters["max_us"] = us.back();
    state.counters["over_1ms"] =
        static_cast<double>(std::count_if(us.begin(), us.end(), [](double v) { return v > 1000.0; }));
    state.counters["over_1ms_blocked"] = blocked;
    state.counters["pause_us"] = pauseUs;
    state.counters["quit_us"] = quitUs;
    state.counters["wal_MB"] = static_cast<double>(walBytes) / 1e6;
    state.counters["wal_max_MB"] = static_cast<double>(walMax) / 1e6;
    state.counters["queued_frames"] = deferred.frames;
    state.counters["queued_run"] = deferred.longest;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_FrameWrites)->Args({1, 0})->Args({100, 0})->Args({10, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

// The last phase before the frame's flush notes the time; the flush is what follows until
// the frame returns.
class FlushClock final : public kw::EngineSystem {
 public:
  void endFrame(kw::Engine&) override {
    switches = voluntarySwitches();
    at = Clock::now();
  }
  long switches = 0;
  Clock::time_point at;
};

// range(0): keys the game writes each frame; range(1): idle microseconds between frames.
void BM_GameSceneFrameWrites(benchmark::State& state) {
  kw::log::setConsole(false);
  const int keys = static_cast<int>(state.range(0));
  const auto gap = std::chrono::microseconds(state.range(1));
  constexpr int kFrames = 20000;
  const fs::path dir = fs::temp_directory_path() / ("kw-prefs-bench-game-" + std::to_string(getpid()));
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::vector<double> us;
    us.reserve(kFrames);
    int blocked = 0;
    double quitUs = 0;
    uintmax_t walMax = 0;
    Deferred deferred;
    {
      kw::EngineSettings settings;
      settings.headless = true;
      settings.dataDir = dir;
      settings.contentDir = KW_SOURCE_DIR "/content";
      std::optional<kw::Engine> engine(std::in_place, settings);
      kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game");
      auto* clock = engine->addSystem(std::make_unique<FlushClock>());
      engine->runFrames(10);
      for (int frame = 0; frame < kFrames; ++frame) {
        for (int k = 0; k < keys; ++k) engine->preferences().setInt("KEY" + std::to_string(k), frame + k);
        engine->step();
        us.push_back(microsSince(clock->at));
        if (us.back() > 1000.0 && voluntarySwitches() != clock->switches) ++blocked;
        deferred.add(engine->preferences().pendingCount() > 0);
        walMax = std::max(walMax, sizeOr0(fs::path(engine->preferences().file()).concat("-wal")));
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
      }
      const auto start = Clock::now();
      engine.reset();  // the quit
      quitUs = microsSince(start);
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = percentile(us, 0.5);
    state.counters["p99.9_us"] = percentile(us, 0.999);
    state.counters["max_us"] = us.back();
    state.counters["over_1ms"] =
        static_cast<double>(std::count_if(us.begin(), us.end(), [](double v) { return v > 1000.0; }));
    state.counters["over_1ms_blocked"] = blocked;
    state.counters["quit_us"] = quitUs;
    state.counters["wal_max_MB"] = static_cast<double>(walMax) / 1e6;
    state.counters["queued_frames"] = deferred.frames;
    state.counters["queued_run"] = deferred.longest;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_GameSceneFrameWrites)->Args({10, 0})->Args({10, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
