// One level with 200 wool balls and 50 costume-gated objects on the game's scene, the
// character running through it: the headless frame's median and the heap allocations per
// frame. "Lanes" runs between the objects (steady frames: the goal is no allocation);
// "Through" runs over the balls and into the objects, so pick-ups, bubbles and tweens start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/AllocationCounter.h"
#include "core/Game.h"
#include "core/Map.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Rigidbody.h"
#include "player/Player.h"

namespace {

using namespace Quorvel;

constexpr float kSpacing = 3.0f;  // m between objects of a row
constexpr int kBallColumns = 20, kBallRows = 10;
constexpr int kGatedColumns = 10, kGatedRows = 5;
const glm::vec3 kOrigin{200.0f, 0.0f, 0.0f};  // away from the level's own content

struct Level {
  std::unique_ptr<kw::Engine> engine;
  Character* character = nullptr;

  Level() {
    kw::log::setConsole(false);
    kw::EngineSettings s;
    s.contentDir = std::string(KW_SOURCE_DIR) + "/content";
    s.seed = 7;
    engine = std::make_unique<kw::Engine>(s);
    kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game");
    engine->runFrames(3);
    Game* game = QVBehaviour::GAME.get();
    Player* player = QVBehaviour::PLAYER.get();
    character = player->character.get();
    if (auto* rb = character->gameObject().getComponent<kw::Rigidbody>()) {
      rb->setKinematic(true);
      rb->setUseGravity(false);
    }
    kw::Transform* root = &game->map()->transform();
    const char* balls[] = {"Parts/WoolBallOrange", "Parts/WoolBallCream", "Parts/WoolBallBrown", "Parts/WoolBallGreen",
                           "Parts/WoolBallGrey",   "Parts/WoolBallPink",  "Parts/WoolBallYellow"};
    for (int r = 0; r < kBallRows; ++r)
      for (int c = 0; c < kBallColumns; ++c)
        place(balls[(r + c) % 7], kOrigin + glm::vec3(c * kSpacing, 0, r * kSpacing), root);
    const char* gated[] = {"Parts/Crate", "Parts/Rock", "Parts/Whirlwind", "Parts/Nenuphar", "Parts/Hole"};
    const float gatedZ = kBallRows * kSpacing + 2.0f;
    for (int r = 0; r < kGatedRows; ++r)
      for (int c = 0; c < kGatedColumns; ++c)
        place(gated[r], kOrigin + glm::vec3(c * kSpacing * 2 - kSpacing * 0.5f, 0, gatedZ + r * kSpacing * 2), root);
    game->setState(Game::States::Playing);
    engine->runFrames(10);
  }

  void place(const char* path, glm::vec3 at, kw::Transform* parent) {
    if (auto tmpl = engine->resources().load<kw::Template>(path))
      kw::instantiate(engine->scene(), engine->resources(), *tmpl, at, glm::quat(1, 0, 0, 0), parent);
  }
};

/// Runs the character back and forth along z at `x`, 5 m/s, and reports the figures.
void run(benchmark::State& state, float x) {
  Level level;
  kw::Transform& body = level.character->transform();
  const float zMax = (kBallRows + 2 * kGatedRows) * kSpacing + 2.0f;
  float z = -2.0f, dir = 1.0f;
  const float step = 5.0f / 60.0f;  // m per frame
  std::vector<float> micros;
  micros.reserve(4'000'000);
  uint64_t frames = 0;
  const uint64_t before = kwbench::allocations();
  for (auto _ : state) {
    z += dir * step;
    if (z > zMax || z < -2.0f) dir = -dir;
    body.setPosition(kOrigin + glm::vec3(x, 0, z));
    const auto t0 = std::chrono::steady_clock::now();
    level.engine->step();
    const auto t1 = std::chrono::steady_clock::now();
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<float, std::micro>(t1 - t0).count());
    ++frames;
  }
  const uint64_t allocs = kwbench::allocations() - before;
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros.empty() ? 0.0 : micros[micros.size() / 2];
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  state.counters["objects"] = kBallColumns * kBallRows + kGatedColumns * kGatedRows;
}

// Balls stand at x = 0, 3, 6 ... and gated objects at -1.5, 4.5 ...: at x = 1.5 the
// character touches no trigger.
void BM_WorldLevelLanes(benchmark::State& state) { run(state, kSpacing * 0.5f); }
// Over the first column of balls and of gated objects.
void BM_WorldLevelThrough(benchmark::State& state) { run(state, -kSpacing * 0.25f); }

BENCHMARK(BM_WorldLevelLanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldLevelThrough)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
