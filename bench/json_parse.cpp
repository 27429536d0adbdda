// Reading the content's JSON: every .json file under content/ (some 500 KB; the start reads
// about half of it), parsed as the game does (`parse`: the quick reader, the library where
// it declines) and through the library alone. Bytes per second are per pass over all files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace {

const std::vector<std::string>& contentTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(KW_SOURCE_DIR "/content")) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return texts;
}

template <kw::JsonDocument (*Parse)(std::string_view)>
void parseContent(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& t : contentTexts()) {
      kw::JsonDocument doc = Parse(t);
      if (!doc.ok()) state.SkipWithError("a content file did not parse");
      benchmark::DoNotOptimize(doc);
      bytes += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(parseContent<&kw::JsonDocument::parse>)->Name("parse")->Unit(benchmark::kMillisecond);
BENCHMARK(parseContent<&kw::JsonDocument::parseWithLibrary>)->Name("library only")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
