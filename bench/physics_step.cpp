// Cost of one fixed physics step through the engine layer (scene synchronisation, Bullet,
// pose write-back, trigger and contact bookkeeping) against Bullet's own step of the same
// world, with 1, 100, 200 and 1000 awake boxes resting on a floor and 100 trigger volumes,
// and with 200 boxes asleep (a level at rest: the layer should cost little beside Bullet).
// Each box sits under a parent object, as level parts do, so the parent chain counts.
// Both columns are medians over the same loop on the same scene; the table at the end says
// so if the sleeping scene has bodies awake (Bullet-only steps would then wake or put bodies
// to sleep behind the layer's back, and the figures would not hold). Last, 200 balls are
// dropped in a heap with the default settings, and the table says how many are awake over
// simulated time and what a step costs then (`--drop_only` runs that alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    floor->addComponent<kw::BoxCollider>()->setSize({200, 1, 200});
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(bodies))));
    auto* group = engine.scene().createObject("Level");
    auto* blocks = engine.scene().createObject("Blocks", &group->transform());
    for (int i = 0; i < bodies; ++i) {
      auto* o = engine.scene().createObject("Body", &blocks->transform());
      o->transform().setPosition({(i % side) * 1.5f - side * 0.75f, 0.5f, (i / side) * 1.5f - side * 0.75f});
      o->addComponent<kw::BoxCollider>();
      auto* rb = o->addComponent<kw::Rigidbody>();
      rbs.push_back(rb);
      // Awake cases never sleep: the cost of a live scene, not of a sleeping one.
      rb->setSleepThreshold(sleeping ? 0.5f : 0.0f);
    }
    for (int i = 0; i < 100; ++i) {
      auto* t = engine.scene().createObject("Volume");
      t->transform().setPosition({(i % 10) * 6.0f - 30.0f, 0.5f, (i / 10) * 6.0f - 30.0f});
      auto* c = t->addComponent<kw::BoxCollider>();
      c->setSize({2, 2, 2});
      c->setTrigger(true);
    }
    world = kw::PhysicsWorld::of(engine);
    for (int i = 0; i < (sleeping ? 300 : 100); ++i) world->fixedStep(engine, kStep);  // settle
  }
  int asleep() const {
    int n = 0;
    for (const kw::Rigidbody* rb : rbs) n += rb->isSleeping() ? 1 : 0;
    return n;
  }
  kw::Engine engine;
  kw::PhysicsWorld* world = nullptr;
  std::vector<kw::Rigidbody*> rbs;
};

double medianOf(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// 200 balls (0.5 m, 1 kg, the default settings) dropped in a heap on the ground: a column of
// 5 x 5 x 8 with the layers 1.1 m apart and each ball a little off the column's grid, so that
// they land on one another and roll apart. Counts the bodies still awake at the given moments
// of simulated time and times each step; the step costs given are medians over the second
// before each moment.
struct DropFigures {
  std::vector<int> awake;      ///< at each of kDropMoments
  std::vector<int> moving;     ///< faster than 0.1 m/s or 0.1 rad/s then
  std::vector<double> stepUs;  ///< median step over the second before each moment
  double allAsleepAt = -1.0;   ///< s, first moment with every ball asleep (-1: never)
};
constexpr double kDropMoments[] = {1.0, 5.0, 10.0, 30.0, 60.0};  // s

DropFigures dropBalls() {
  kw::log::setConsole(false);
  kw::Engine engine;
  auto* ground = engine.scene().createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<kw::BoxCollider>()->setSize({200, 1, 200});
  std::vector<kw::Rigidbody*> balls;
  uint32_t seed = 12345u;
  auto jitter = [&seed] {  // -0.2..0.2 m, the same every run
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.4f;
  };
  for (int i = 0; i < 200; ++i) {
    auto* o = engine.scene().createObject("Ball");
    const int x = i % 5, z = (i / 5) % 5, y = i / 25;
    o->transform().setPosition({(x - 2) * 1.1f + jitter(), 1.0f + y * 1.1f, (z - 2) * 1.1f + jitter()});
    o->addComponent<kw::SphereCollider>();
    balls.push_back(o->addComponent<kw::Rigidbody>());
  }
  kw::PhysicsWorld* world = kw::PhysicsWorld::of(engine);
  using Clock = std::chrono::steady_clock;
  DropFigures f;
  std::vector<double> window;
  int step = 0;
  for (double moment : kDropMoments) {
    window.clear();
    const int until = static_cast<int>(std::lround(moment / kStep));
    const int windowFrom = until - static_cast<int>(std::lround(1.0 / kStep));
    for (; step < until; ++step) {
      const auto t0 = Clock::now();
      world->fixedStep(engine, kStep);
      const auto t1 = Clock::now();
      if (step >= windowFrom) window.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      if (f.allAsleepAt < 0 && std::all_of(balls.begin(), balls.end(), [](auto* b) { return b->isSleeping(); }))
        f.allAsleepAt = (step + 1) * kStep;
    }
    f.awake.push_back(static_cast<int>(
        std::count_if(balls.begin(), balls.end(), [](const kw::Rigidbody* b) { return !b->isSleeping(); })));
    f.moving.push_back(static_cast<int>(std::count_if(balls.begin(), balls.end(), [](const kw::Rigidbody* b) {
      return glm::length(b->velocity()) > 0.1f || glm::length(b->angularVelocity()) > 0.1f;
    })));
    f.stepUs.push_back(medianOf(window));
  }
  return f;
}

void printDrop(const DropFigures& f) {
  std::printf("\n200 balls dropped: awake at, and median step (us) over the second before\n");
  std::printf("%-8s %8s %8s %12s\n", "time (s)", "awake", "moving", "step (us)");
  for (size_t i = 0; i < f.awake.size(); ++i)
    std::printf("%-8.0f %8d %8d %12.1f\n", kDropMoments[i], f.awake[i], f.moving[i], f.stepUs[i]);
  if (f.allAsleepAt >= 0)
    std::printf("all asleep at %.2f s\n", f.allAsleepAt);
  else
    std::printf("not all asleep after %.0f s\n", kDropMoments[std::size(kDropMoments) - 1]);
}

using Scenes = std::map<std::pair<int, bool>, std::unique_ptr<Scene>>;
Scenes& scenes() {
  static Scenes all;
  return all;
}

Scene& sceneWith(int bodies, bool sleeping) {
  auto& s = scenes()[{bodies, sleeping}];
  if (!s) s = std::make_unique<Scene>(bodies, sleeping);
  return *s;
}

// The two columns come from one loop over one scene: each iteration times a step through the
// layer, then Bullet's own step. Run one after the other, the second column met a different
// moment of a shared machine; medians keep the preempted steps out.
void BM_Step(benchmark::State& state) {
  const bool sleeping = state.range(1) != 0;
  Scene& s = sceneWith(static_cast<int>(state.range(0)), sleeping);
  using Clock = std::chrono::steady_clock;
  std::vector<double> engine, bullet;  // us per step
  engine.reserve(1 << 16);
  bullet.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.world->fixedStep(s.engine, kStep);
    const auto t1 = Clock::now();
    s.world->stepSimulationOnly(kStep);
    const auto t2 = Clock::now();
    engine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bullet.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["engine_us"] = medianOf(engine);
  state.counters["bullet_us"] = medianOf(bullet);
  state.counters["asleep"] = s.asleep();
}
BENCHMARK(BM_Step)->Args({1, 0})->Args({100, 0})->Args({200, 0})->Args({1000, 0})->Args({200, 1})->Unit(
    benchmark::kMicrosecond);

// Prints the usual table, then the engine step against the bare Bullet step.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      auto value = [&](const char* name) {
        auto it = r.counters.find(name);
        return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
      };
      rows_.push_back({r.benchmark_name(), value("engine_us"), value("bullet_us"), value("asleep")});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %14s %14s %8s %14s\n", "bodies", "engine (us)", "bullet (us)", "ratio", "layer/bullet");
    for (const Row& row : rows_) {
      // "BM_Step/<bodies>/<sleeping>"
      int bodies = 0, sleeping = 0;
      if (std::sscanf(row.name.c_str(), "BM_Step/%d/%d", &bodies, &sleeping) != 2 || row.bullet <= 0) continue;
      const std::string label = std::to_string(bodies) + (sleeping ? " asleep" : " awake");
      std::printf("%-14s %14.2f %14.2f %8.2f %14.2f", label.c_str(), row.engine, row.bullet, row.engine / row.bullet,
                  (row.engine - row.bullet) / row.bullet);
      if (sleeping && row.asleep < bodies) std::printf("   (only %d asleep)", static_cast<int>(row.asleep));
      std::printf("\n");
    }
  }

 private:
  struct Row {
    std::string name;
    double engine, bullet, asleep;
  };
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // --drop_only: the drop of 200 balls alone, for runs taken in turn with another build.
  const bool dropOnly = argc > 1 && std::string(argv[1]) == "--drop_only";
  if (!dropOnly) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  printDrop(dropBalls());
  benchmark::Shutdown();
  // Before the static object table goes: the scenes' teardown still reads it.
  scenes().clear();
  return 0;
}
