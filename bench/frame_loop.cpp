// Cost of one headless frame with thousands of behaviours, tweens and repeating callbacks,
// and the heap allocations a steady frame makes (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace {

struct Spinner : kw::Behaviour {
  float angle = 0.0f;
  void update() override {
    angle += engine().time().deltaTime * 90.0f;
    transform().setLocalEulerAngles({0.0f, angle, 0.0f});
  }
};

void BM_HeadlessFrame(benchmark::State& state) {
  kw::log::setConsole(false);
  const int count = static_cast<int>(state.range(0));
  kw::Engine engine;
  kw::GameObject* root = engine.scene().createObject("root");
  int ticks = 0;
  for (int i = 0; i < count; ++i) {
    kw::GameObject* o = engine.scene().createObject("o", &root->transform());
    auto* s = o->addComponent<Spinner>();
    // One tween per object, looping forever, so the set stays the same frame after frame.
    engine.tweens().localMove(o->transform(), {0, 1, 0}, 1.0f).setLoops(-1, kw::LoopType::Yoyo);
    if (i % 4 == 0) s->startRepeating(0.0f, 0.1f, [&ticks] { ++ticks; });
  }
  engine.runFrames(10);  // first-frame hooks and warm-up
  uint64_t frames = 0;
  const uint64_t before = kwbench::allocations();
  for (auto _ : state) {
    engine.step();
    ++frames;
  }
  state.counters["behaviours"] = count;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(kwbench::allocations() - before) / static_cast<double>(frames));
  benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_HeadlessFrame)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
