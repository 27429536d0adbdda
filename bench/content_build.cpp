// Building content must stay linear in the object count, for wide levels and for deep ones:
// time per object should not grow with the size. Reported as a complexity fit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"

namespace {

namespace fs = std::filesystem;

// `count` objects in chains of `depth` (1: all siblings of the root).
std::string tree(int count, int depth) {
  std::string chain;
  for (int i = 0; i < depth; ++i) chain += R"({"name":"c","position":[1,0,0],"children":[)";
  for (int i = 0; i < depth; ++i) chain += "]}";
  std::string out = R"({"name":"Root","children":[)";
  for (int i = 0; i < count / depth; ++i) out += (i ? "," : "") + chain;
  return out + "]}";
}

void build(benchmark::State& state, int depth) {
  kw::log::setConsole(false);
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("kw-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Parts");
  std::ofstream(dir / "Parts/T.json") << tree(count, depth);
  kw::EngineSettings settings;
  settings.contentDir = dir;
  kw::Engine engine(settings);
  auto tmpl = engine.resources().load<kw::Template>("Parts/T");
  for (auto _ : state) {
    auto r = kw::instantiate(engine.scene(), engine.resources(), *tmpl);
    benchmark::DoNotOptimize(r.root);
    state.PauseTiming();
    engine.scene().destroyAll();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.counters["objects"] = count;
  fs::remove_all(dir);
}

void BM_BuildWide(benchmark::State& state) { build(state, 1); }
void BM_BuildDeep(benchmark::State& state) { build(state, 100); }  // chains 100 objects deep

}  // namespace

BENCHMARK(BM_BuildWide)->RangeMultiplier(4)->Range(1000, 64000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeep)->RangeMultiplier(4)->Range(1000, 64000)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
