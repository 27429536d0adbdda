// Cost of one fixed physics step through the engine layer (scene synchronisation, Bullet,
// pose write-back, trigger and contact bookkeeping) against Bullet's own step of the same
// world, with 1, 100, 200 and 1000 awake boxes resting on a floor and 100 trigger volumes,
// and with 200 boxes asleep (a level at rest: the layer should cost little beside Bullet).
// Each box sits under a parent object, as level parts do, so the parent chain counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

constexpr float kStep = 0.02f;  // s

struct Scene {
  Scene(int bodies, bool sleeping) {
    kw::log::setConsole(false);
    auto* floor = engine.scene().createObject("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->addComponent<kw::BoxCollider>()->size = {200, 1, 200};
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(bodies))));
    auto* group = engine.scene().createObject("Level");
    auto* blocks = engine.scene().createObject("Blocks", &group->transform());
    for (int i = 0; i < bodies; ++i) {
      auto* o = engine.scene().createObject("Body", &blocks->transform());
      o->transform().setPosition({(i % side) * 1.5f - side * 0.75f, 0.5f, (i / side) * 1.5f - side * 0.75f});
      o->addComponent<kw::BoxCollider>();
      auto* rb = o->addComponent<kw::Rigidbody>();
      // Awake cases never sleep: the cost of a live scene, not of a sleeping one.
      rb->sleepThreshold = sleeping ? 0.5f : 0.0f;
    }
    for (int i = 0; i < 100; ++i) {
      auto* t = engine.scene().createObject("Volume");
      t->transform().setPosition({(i % 10) * 6.0f - 30.0f, 0.5f, (i / 10) * 6.0f - 30.0f});
      auto* c = t->addComponent<kw::BoxCollider>();
      c->size = {2, 2, 2};
      c->isTrigger = true;
    }
    world = kw::PhysicsWorld::of(engine);
    for (int i = 0; i < (sleeping ? 300 : 100); ++i) world->fixedStep(engine, kStep);  // settle
  }
  kw::Engine engine;
  kw::PhysicsWorld* world = nullptr;
};

Scene& sceneWith(int bodies, bool sleeping) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Scene>> scenes;
  auto& s = scenes[{bodies, sleeping}];
  if (!s) s = std::make_unique<Scene>(bodies, sleeping);
  return *s;
}

void BM_EngineStep(benchmark::State& state) {
  Scene& s = sceneWith(static_cast<int>(state.range(0)), false);
  for (auto _ : state) s.world->fixedStep(s.engine, kStep);
}
void BM_BulletStep(benchmark::State& state) {
  Scene& s = sceneWith(static_cast<int>(state.range(0)), false);
  for (auto _ : state) s.world->stepSimulationOnly(kStep);
}
void BM_EngineStepAsleep(benchmark::State& state) {
  Scene& s = sceneWith(static_cast<int>(state.range(0)), true);
  for (auto _ : state) s.world->fixedStep(s.engine, kStep);
}
void BM_BulletStepAsleep(benchmark::State& state) {
  Scene& s = sceneWith(static_cast<int>(state.range(0)), true);
  for (auto _ : state) s.world->stepSimulationOnly(kStep);
}
BENCHMARK(BM_EngineStep)->Arg(1)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStep)->Arg(1)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineStepAsleep)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepAsleep)->Arg(200)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the engine step against the bare Bullet step.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %14s %14s %8s %14s\n", "bodies", "engine (us)", "bullet (us)", "ratio", "layer/bullet");
    auto row = [&](const char* label, const std::string& engine, const std::string& bullet) {
      auto e = times_.find(engine), b = times_.find(bullet);
      if (e == times_.end() || b == times_.end() || b->second <= 0) return;
      std::printf("%-14s %14.2f %14.2f %8.2f %14.2f\n", label, e->second, b->second, e->second / b->second,
                  (e->second - b->second) / b->second);
    };
    for (int n : {1, 100, 200, 1000}) {
      const std::string suffix = "/" + std::to_string(n), label = std::to_string(n) + " awake";
      row(label.c_str(), "BM_EngineStep" + suffix, "BM_BulletStep" + suffix);
    }
    row("200 asleep", "BM_EngineStepAsleep/200", "BM_BulletStepAsleep/200");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
