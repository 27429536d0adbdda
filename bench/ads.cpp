// Cost of ads on the frame: one headless frame of the game's scene with an interstitial
// on screen (the house network's countdown and views), one with the banner only, and the
// promotion video's decode (4 s, 270 x 480, on the worker thread) and one frame's copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ads/AdsManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/video/VideoPlayer.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;

namespace {

namespace fs = std::filesystem;

// The folder name is fixed and nothing here removes it, so a later run overwrites the files of an
// earlier one.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / "kw-bench-ads";
  fs::create_directories(dir);
  return dir / name;
}

std::unique_ptr<kw::Engine> adsEngine(bool interstitial) {
  const fs::path config = scratch("config.json");
  // The temporary stream closes at the end of this statement, so the config is complete on disk
  // before the engine is built.
  std::ofstream(config) << R"({"AndroidInterstitial": "i", "AndroidBanner": "b", "InterstitialInterval": 0})";
  kw::log::setConsole(false);
  kw::EngineSettings s;
  s.contentDir = KW_SOURCE_DIR "/content";
  s.seed = 3;
  s.configFile = config;
  auto engine = std::make_unique<kw::Engine>(s);
  kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game");
  engine->runSeconds(1.0);
  if (interstitial) {
    AdsManager* ads = QVManager::instance->adsManager.get();
    // The first call does not show anything yet, hence the second; the two frames after it run
    // before any timing starts.
    ads->ShowInterstitial(nullptr, -1.0f, false);  // arms
    ads->ShowInterstitial(nullptr, -1.0f, false);
    engine->runFrames(2);
  }
  return engine;
}

void BM_FrameWithInterstitial(benchmark::State& state) {
  auto engine = adsEngine(true);
  // Without this check a plain frame could be timed under this name; after SkipWithError the loop
  // below runs no iterations.
  if (!engine->system<kw::HouseAdNetwork>()->fullscreenView()) state.SkipWithError("no interstitial on screen");
  for (auto _ : state) engine->step();
}
BENCHMARK(BM_FrameWithInterstitial)->Unit(benchmark::kMicrosecond);

void BM_FrameWithBanner(benchmark::State& state) {
  // Same scene and config as above, without the ShowInterstitial calls, so the gap between the two
  // results is the interstitial's cost.
  auto engine = adsEngine(false);
  for (auto _ : state) engine->step();
}
BENCHMARK(BM_FrameWithBanner)->Unit(benchmark::kMicrosecond);

const std::string& promoVideo() {
  // A static local, so the video is encoded once per process, on the first call.
  static const std::string file = [] {
    const std::string f = scratch("promo.mp4").string();
    std::string error;
    // 60 frames at 15 per second give the 4 s clip.
    kw::writeVideo(
        f, 270, 480, 15, 60,
        [](int frame, std::vector<uint8_t>& rgba) {
          for (size_t i = 0; i < rgba.size(); i += 4) {
            // Red shifts by 4 each frame, so neighbouring frames differ; the cast wraps at 256:
            // frame 59 at i = 97700 gives 236 + 100 = 336, stored as 80.
            rgba[i] = static_cast<uint8_t>(frame * 4 + i / 977);
            rgba[i + 1] = static_cast<uint8_t>(i / 1543);
            rgba[i + 2] = 120;
            rgba[i + 3] = 255;
          }
        },
        error);
    return f;
  }();
  return file;
}

void BM_PromotionVideoDecode(benchmark::State& state) {
  kw::log::setConsole(false);
  kw::Engine engine;
  auto* player = engine.scene().createObject("Video")->addComponent<kw::VideoPlayer>();
  // Fetched before the loop to keep the encoding out of the timing.
  const std::string file = promoVideo();
  for (auto _ : state) {
    player->url = file;
    // The wait below polls every 200 us, so a result can run over by about one sleep.
    player->prepare();
    while (!player->isPrepared() && !player->failed()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.PauseTiming();
    player->url.clear();  // the next prepare starts afresh
    player->prepare();
    state.ResumeTiming();
  }
}
// The benchmark thread mostly sleeps while the worker decodes, so wall time is the figure to read;
// CPU time covers the benchmark thread alone.
BENCHMARK(BM_PromotionVideoDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
