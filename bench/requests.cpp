// Cost of the game server requests on the frame: one headless frame of the game's scene
// with 50 requests in flight (a server that never answers), and building and sending one
// session record holding 100 games (JSON, the on-disk queue entry, starting the upload).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "../tests/HostileServer.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/QVManager.h"
#include "sdk/RequestManager.h"

using namespace Quorvel::ZezoDuvuz;

namespace {

namespace fs = std::filesystem;

// A loopback port that takes connections into its backlog and never answers them.
struct SilentServer {
  int fd = -1;
  int port = 0;
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 256);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd); }
};

double peakRssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

struct Game {
  fs::path dir = fs::temp_directory_path() / ("kw-bench-requests-" + std::to_string(::getpid()));
  std::unique_ptr<kw::Engine> engine;
  explicit Game(int port) {
    kw::log::setConsole(false);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "config.json") << R"({"ServerDevMode": true, "ServerDevUrl": "http://127.0.0.1:)" << port
                                       << R"(/v"})";
    kw::EngineSettings s;
    s.contentDir = KW_SOURCE_DIR "/content";
    s.dataDir = dir / "data";
    s.configFile = dir / "config.json";
    s.seed = 7;
    engine = std::make_unique<kw::Engine>(s);
    kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game");
    engine->runFrames(3);
  }
  ~Game() {
    engine.reset();
    fs::remove_all(dir);
  }
  QVManager* qv() { return QVManager::instance.get(); }
};

void BM_FrameWith50RequestsInFlight(benchmark::State& state) {
  SilentServer server;
  Game game(server.port);
  RequestManager* r = game.qv()->requestManager.get();
  int delivered = 0;
  for (int i = 0; i < 50; ++i)
    r->SendGet(r->GetUrl("ads/list", "&n=" + std::to_string(i)),
               [&](const std::optional<std::string>&) { ++delivered; });
  game.engine->runFrames(10);  // connections made, requests written
  for (auto _ : state) game.engine->step();
  state.counters["in_flight"] = static_cast<double>(r->PendingCount());
  state.counters["delivered"] = delivered;
}
BENCHMARK(BM_FrameWith50RequestsInFlight)->Unit(benchmark::kMicrosecond);

void BM_FrameWithNoRequests(benchmark::State& state) {
  SilentServer server;
  Game game(server.port);
  for (auto _ : state) game.engine->step();
}
BENCHMARK(BM_FrameWithNoRequests)->Unit(benchmark::kMicrosecond);

void fillGames(AnalyticsManager& a, int games) {
  for (int i = 0; i < games; ++i) {
    a.OnGameStarted(i + 1);
    a.OnGameFinished(i % 3 != 0, 0.0f);
  }
}

void BM_SessionJsonWith100Games(benchmark::State& state) {
  SilentServer server;
  Game game(server.port);
  AnalyticsManager* a = game.qv()->analyticsManager.get();
  fillGames(*a, 100);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string json = a->GetAppJson();
    bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SessionJsonWith100Games)->Unit(benchmark::kMicrosecond);

// The whole session end: the record completed, written and synced to the queue on disk,
// and its upload started.
void BM_SessionEndWith100Games(benchmark::State& state) {
  SilentServer server;
  Game game(server.port);
  AnalyticsManager* a = game.qv()->analyticsManager.get();
  for (auto _ : state) {
    state.PauseTiming();
    fillGames(*a, 100);
    state.ResumeTiming();
    a->SessionEnd();
  }
}
BENCHMARK(BM_SessionEndWith100Games)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

// A session queue of 100 against a server that answers 200 and then sends for ever: frames
// and the input phase's network pump (the slowest of the run), with the peak resident size.
void BM_FrameWithAnEndlessServerAndAFullQueue(benchmark::State& state) {
  nettest::HostileServer endless(nettest::HostileServer::Mode::Endless);
  const int port = std::stoi(endless.base().substr(endless.base().rfind(':') + 1));
  Game game(port);
  for (int i = 0; i < 100; ++i) {
    game.engine->setPaused(true);
    game.engine->setPaused(false);
  }
  kw::HttpClient* http = game.engine->system<kw::HttpClient>();
  double slowestPump = 0.0;
  for (auto _ : state) {
    game.engine->step();
    const auto t0 = std::chrono::steady_clock::now();
    http->pump();
    slowestPump =
        std::max(slowestPump, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["slowest_pump_us"] = slowestPump;
  state.counters["queued"] = static_cast<double>(game.qv()->analyticsManager->QueuedCount());
  state.counters["connections_at_once"] = endless.mostAtOnce();
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_FrameWithAnEndlessServerAndAFullQueue)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

BENCHMARK_MAIN();
