// Time a frame spends in the preferences store when every frame writes keys: the flush at
// the end of each frame, over 20,000 frames, on a real file. A frame must never wait for a
// disk sync, so the tail (p99.9, max) is what matters, not the mean.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/Preferences.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> sorted, double p) {
  const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
  return sorted[i];
}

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
    uintmax_t walBytes = 0;
    {
      kw::Preferences prefs;
      prefs.open(dir / "prefs.db");
      for (int frame = 0; frame < kFrames; ++frame) {
        // Game-like: counters and flags rewritten, and a new key now and then.
        for (int k = 0; k < keys; ++k) prefs.setInt("KEY" + std::to_string(k), frame + k);
        if (frame % 100 == 0) prefs.setString("WOOLMAP" + std::to_string(frame) + "1", "taken");
        const auto start = Clock::now();
        prefs.flush();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
      }
      walBytes = fs::file_size(dir / "prefs.db-wal", ec);
      if (ec) walBytes = 0;
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["p99.9_us"] = percentile(us, 0.999);
    state.counters["max_us"] = us.back();
    state.counters["over_1ms"] =
        static_cast<double>(std::count_if(us.begin(), us.end(), [](double v) { return v > 1000.0; }));
    state.counters["wal_MB_at_end"] = static_cast<double>(walBytes) / 1e6;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_FrameWrites)->Args({1, 0})->Args({100, 0})->Args({10, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
