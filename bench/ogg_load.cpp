// Loading the music as the start does: decodeOggLater on the one long Ogg file with the
// decode left to its first reader (a headless run never reads it), so what is timed is the
// check and the measure made at load. The second benchmark is that first read: the
// decoder's set-up and the decode, which the load no longer pays for.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/audio/AudioClip.h"

namespace {

std::vector<uint8_t> music() {
  std::ifstream in(KW_SOURCE_DIR "/content/Sounds/Musics/Lullaby.ogg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each iteration copies the file's 33 KB too (a microsecond or two), as the store hands over
// the bytes it read.
void BM_LoadMusic(benchmark::State& state) {
  kw::log::setConsole(false);
  const std::vector<uint8_t> bytes = music();
  std::string error;
  for (auto _ : state) {
    auto clip = kw::decodeOggLater(bytes, error, true);
    if (!clip || !clip->decoding.valid()) state.SkipWithError(("not left to its reader: " + error).c_str());
    benchmark::DoNotOptimize(clip);
  }
}

void BM_LoadMusicThenReadIt(benchmark::State& state) {
  kw::log::setConsole(false);
  const std::vector<uint8_t> bytes = music();
  std::string error;
  for (auto _ : state) {
    auto clip = kw::decodeOggLater(bytes, error, true);
    if (!clip) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(clip->pcm().data());
  }
}

}  // namespace

BENCHMARK(BM_LoadMusic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadMusicThenReadIt)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
