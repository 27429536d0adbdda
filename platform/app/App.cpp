#include "platform/app/App.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/CommandLine.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/StopSignal.h"
#include "platform/app/BugReport.h"
#include "platform/app/ContentWatch.h"
#include "platform/app/Overlay.h"
#include "platform/app/Recorder.h"
#include "platform/app/Scenario.h"
#include "platform/app/WindowHooks.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

fs::path defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "knitwalk";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local/share/knitwalk";
  return fs::temp_directory_path() / "knitwalk";
}

fs::path defaultContentDir(const char* argv0) {
  std::error_code ec;
  // realpath for a program that exists, as it nearly always does: weakly_canonical asks for
  // each segment's status, at every start (docs/costs.md). The running program's own file first:
  // one started from PATH has only its name in argv[0].
  fs::path exe;
  if (char* real = ::realpath("/proc/self/exe", nullptr); real || (real = ::realpath(argv0, nullptr))) {
    exe = real;
    std::free(real);
  } else {
    exe = fs::weakly_canonical(fs::path(argv0), ec);
  }
  for (fs::path p : {exe.parent_path() / "content", exe.parent_path().parent_path() / "content",
                     exe.parent_path().parent_path() / "share/knitwalk/content", fs::path(KW_SOURCE_DIR) / "content"})
    if (fs::is_directory(p, ec)) return p;
  return fs::path(KW_SOURCE_DIR) / "content";
}

// The start the first-frame figure counts from: a launcher that sets KW_LAUNCH_TIME_NS (its
// steady clock, in ns, just before exec) gets the time from exec, dynamic loading included;
// otherwise it is the time from entering the program.
std::chrono::steady_clock::time_point launchTime(std::chrono::steady_clock::time_point entered, bool& fromExec) {
  fromExec = false;
  const char* env = std::getenv("KW_LAUNCH_TIME_NS");
  if (!env || !*env) return entered;
  char* end = nullptr;
  const long long ns = std::strtoll(env, &end, 10);
  if (!end || *end || ns <= 0) return entered;
  fromExec = true;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

void printProfile(const Engine& engine, std::chrono::steady_clock::time_point entered) {
  if (const FrameProfile* p = engine.profile()) std::fputs(p->report().c_str(), stdout);
  bool fromExec = false;
  const auto start = launchTime(entered, fromExec);
  if (engine.firstFrameEnd() != std::chrono::steady_clock::time_point{})
    std::printf("first frame ended %.1f ms after %s\n",
                std::chrono::duration<double, std::milli>(engine.firstFrameEnd() - start).count(),
                fromExec ? "exec" : "the program started");
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) std::printf("peak resident memory %.1f MB\n", usage.ru_maxrss / 1024.0);
}

// What can fail before the first frame fails there, in one line: a run that would only
// report it after minutes of play (or never) helps nobody.
bool checkStart(const EngineSettings& settings, const CommandLine& cl, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(settings.contentDir, ec)) {
    error = "the content folder " + settings.contentDir.string() + " does not exist";
    return false;
  }
  if (!fs::is_regular_file(settings.contentDir / "Scenes/Game.json", ec) &&
      !fs::is_regular_file(settings.contentDir / "Scenes/Game.jsonc", ec)) {
    error = "the content folder " + settings.contentDir.string() + " has no game scene (Scenes/Game.json)";
    return false;
  }
  if (!cl.configFile.empty()) {
    std::ifstream in(cl.configFile, std::ios::binary);
    std::stringstream text;
    if (in && fs::is_regular_file(cl.configFile, ec)) text << in.rdbuf();
    if (!in || !fs::is_regular_file(cl.configFile, ec)) {
      error = "--config: cannot read " + cl.configFile;
      return false;
    }
    JsonDocument doc = JsonDocument::parse(text.str());
    if (!doc.ok() || !doc.root().isObject()) {
      error = "--config: " + cl.configFile + ": " + (doc.ok() ? "expected a JSON object" : doc.error());
      return false;
    }
  }
  for (const auto& [option, file] : {std::pair{"--dump-state", cl.dumpState}, std::pair{"--record", cl.record}}) {
    if (file.empty()) continue;
    // Opened for appending so that an existing file is not cut short by the check.
    fs::path out(file);
    const bool existed = fs::exists(out, ec);
    bool writable = !fs::is_directory(out, ec) && std::ofstream(out, std::ios::binary | std::ios::app).good();
    if (writable && !existed) fs::remove(out, ec);
    if (!writable) {
      error = std::string(option) + ": cannot write " + file;
      return false;
    }
  }
  return true;
}

std::string readConfigJson(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  JsonDocument doc = JsonDocument::parse(text.str());
  return doc.ok() && doc.root().isObject() ? doc.root().dump() : std::string();
}

// A replay of a recording that brings its own preferences plays on a folder of its own, so
// that it never overwrites the data of the person replaying it; removed at exit.
struct ReplayFolder {
  fs::path path;
  ~ReplayFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  bool make(std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "knitwalk-replay-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      error = "cannot make a data folder for the replay in " + fs::temp_directory_path().string();
      return false;
    }
    path = pattern;
    return true;
  }
};

}  // namespace

int runApp(int argc, char** argv, const std::vector<AppExtension>& extensions) {
  const auto entered = std::chrono::steady_clock::now();
  // First of all, so that a stop is honoured during set-up and loading too.
  installStopHandlers();
  std::string error;
  std::vector<std::string> flags;
  std::string extensionHelp;
  for (const AppExtension& e : extensions) {
    if (!e.flag.empty()) flags.push_back(e.flag);
    extensionHelp += e.help;
  }
  auto parsed = CommandLine::parse(argc, argv, error, flags);
  if (!parsed) {
    std::fprintf(stderr, "knitwalk: %s\n", error.c_str());
    return 2;
  }
  CommandLine cl = *parsed;
  if (cl.help) {
    std::fputs(CommandLine::usage(extensionHelp).c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("knitwalk %s\n", KW_VERSION);
    return 0;
  }
  if (!cl.logLevel.empty()) {
    log::Level l;
    log::parseLevel(cl.logLevel, l);
    log::setLevel(l);
  }
  if (!cl.logFile.empty() && !log::setFile(cl.logFile)) return 2;

  // The scenario first: a recording says what the run starts from.
  std::unique_ptr<Scenario> loaded;
  if (!cl.scenario.empty()) {
    loaded = std::make_unique<Scenario>();
    for (auto& [kind, handler] : scenarioHandlers()) loaded->setHandler(kind, handler);
    if (cl.watch)
      loaded->setHandler("content_write", [](Engine& e, const ScenarioAction& a) {
        writeContentFile(e, a.path, a.text);
        return true;
      });
    if (!loaded->load(cl.scenario, error)) {
      std::fprintf(stderr, "knitwalk: --scenario: %s\n", error.c_str());
      return 2;
    }
  }
  const ScenarioStart* replayed = loaded && loaded->start() ? &*loaded->start() : nullptr;
  ReplayFolder replayFolder;
  if (replayed) {
    // What the command line says wins over the recording.
    if (!cl.seed) cl.seed = replayed->seed;
    if (!cl.devBuild) cl.devBuild = replayed->devBuild;
    for (const std::string& flag : replayed->extensions) {
      if (std::find(cl.extensions.begin(), cl.extensions.end(), flag) != cl.extensions.end()) continue;
      if (std::find(flags.begin(), flags.end(), flag) == flags.end())
        log::warning("scenario: the recording ran with " + flag + ", which this program does not know");
      else
        cl.extensions.push_back(flag);
    }
    if (replayed->hasPreferences && cl.dataDir.empty()) {
      if (!replayFolder.make(error)) {
        std::fprintf(stderr, "knitwalk: --scenario: %s\n", error.c_str());
        return 2;
      }
      cl.dataDir = replayFolder.path.string();
    }
    if (cl.configFile.empty() && !replayed->config.empty()) {
      if (replayFolder.path.empty() && !replayFolder.make(error)) {
        std::fprintf(stderr, "knitwalk: --scenario: %s\n", error.c_str());
        return 2;
      }
      cl.configFile = (replayFolder.path / "config.json").string();
      std::ofstream(cl.configFile, std::ios::binary) << replayed->config;
    }
  }

  EngineSettings settings;
  settings.contentDir = cl.contentDir.empty() ? defaultContentDir(argv[0]) : fs::path(cl.contentDir);
  settings.dataDir = cl.dataDir.empty() ? defaultDataDir() : fs::path(cl.dataDir);
  settings.seed = cl.seed.value_or(0);
  settings.configFile = cl.configFile;
  settings.devBuild = cl.devBuild;
  if (!checkStart(settings, cl, error)) {
    std::fprintf(stderr, "knitwalk: %s\n", error.c_str());
    return 2;
  }

  bool headless = cl.headless || !windowAvailable();
  // Every way out of the run, a failed start's too, waits for the window's start first.
  struct SettleWindowStart {
    ~SettleWindowStart() { settleWindowStart(); }
  } settle;
  if (headless && !cl.screenshot.empty()) {
    std::fprintf(stderr, "knitwalk: --screenshot needs a window, and this run is headless\n");
    return 2;
  }
  if (!cl.headless && headless) log::info("no display: running the headless demo");
  settings.headless = headless;
  // A window runs on the real clock; headless runs are simulated and deterministic.
  settings.frameLength = headless ? 1.0 / 60.0 : 0.0;

  Engine engine(settings);
  if (cl.profile) engine.setProfiling(true);
  if (replayed && replayed->hasPreferences) {
    engine.preferences().deleteAll();
    for (const auto& [key, value] : replayed->preferences)
      std::visit(
          [&, k = key](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, int>)
              engine.preferences().setInt(k, v);
            else if constexpr (std::is_same_v<V, float>)
              engine.preferences().setFloat(k, v);
            else
              engine.preferences().setString(k, v);
          },
          value);
  }
  if (replayed) {
    AppInfo& app = engine.app();
    if (!replayed->deviceId.empty()) app.deviceUniqueIdentifier = replayed->deviceId;
    if (!replayed->advertisingId.empty()) app.advertisingIdentifier = replayed->advertisingId;
    if (!replayed->language.empty()) app.systemLanguage = replayed->language;
  }
  // Before every other producer of input, so that it sees the state each one leaves.
  // Windowed runs record too, from the launch, for the bug report key.
  Recorder* recorder = nullptr;
  if (!cl.record.empty() || !headless) {
    ScenarioStart options;
    options.extensions = cl.extensions;
    options.devBuild = cl.devBuild;
    if (!cl.configFile.empty()) options.config = readConfigJson(cl.configFile);
    // Read at once for --record (the content as the run began); for a report, when it is written.
    if (!cl.record.empty()) options.content = contentChecksum(settings.contentDir);
    recorder = engine.addSystem(std::make_unique<Recorder>(engine, std::move(options)));
  }
  Scenario* scenario = nullptr;
  Quality quality = Quality::Auto;
  parseQuality(cl.quality, quality);
  if (loaded) {
    scenario = engine.addSystem(std::move(loaded));
    if (recorder) scenario->onRun([recorder](Engine& e, const ScenarioAction& a) { recorder->noteAction(e, a); });
  }

  if (cl.watch) {
    if (!engine.app().isDevelopment()) {
      std::fprintf(stderr, "knitwalk: --watch reads content again in development builds only (--dev-build)\n");
      return 2;
    }
    // After the scenario, so that a file it writes is seen in the same frame.
    engine.addSystem(std::make_unique<ContentWatch>(engine));
    Overlay::of(engine);
  }

  bool extensionEndsRun = false;
  for (const AppExtension& e : extensions)
    if (e.flag.empty() && e.install) e.install(engine);
  for (const std::string& given : cl.extensions)
    for (const AppExtension& e : extensions)
      if (e.flag == given && e.install) {
        e.install(engine);
        extensionEndsRun |= e.endsRun;
      }

  const size_t errorsBefore = contentErrorsReported();
  InstantiateResult boot = loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  // Before the window, so that what they draw is in the list the window renders.
  BugReport* report = nullptr;
  if (recorder) {
    const bool button = engine.app().isDevelopment() && !(scenario && !scenario->frameTimes().empty());
    report = engine.addSystem(std::make_unique<BugReport>(*recorder, settings.dataDir, button));
    Overlay::of(engine);
  }
  // The window after the scene: its context is being made on a worker meanwhile (see
  // WindowSystem.cpp), and nothing in the scene's creation needs the window.
  if (!headless && !createWindowSystems(engine, quality)) {
    log::error("cannot open a window; running headless");
  }
  if (report)
    onFunctionKey(engine, [report](Engine& e, int key) {
      if (key == 12) report->request(e);
    });
  // A recording replays on the screen it was made on, whatever window this run has.
  const std::vector<float>* frameTimes =
      scenario && !scenario->frameTimes().empty() ? &scenario->frameTimes() : nullptr;
  if (replayed && replayed->screen) {
    engine.screen().width = replayed->screen->x;
    engine.screen().height = replayed->screen->y;
  }
  if (frameTimes) setWindowReplaying(engine, true);
  if (replayed && !replayed->content.empty() && replayed->content != contentChecksum(settings.contentDir))
    log::warning("scenario: the content differs from the recording's; the replay may differ");
  if (recorder) recorder->noteScreen(engine);

  // Headless with nothing else to stop it: a demo run of ten simulated seconds.
  std::optional<int> frames = cl.frames;
  if (cl.seconds) frames = static_cast<int>(std::ceil(*cl.seconds * 60.0 - 1e-9));
  const bool stopAtScenarioEnd = scenario && !frames;
  if (headless && !frames && !scenario && !extensionEndsRun) frames = 600;

  auto last = std::chrono::steady_clock::now();
  while (!engine.quitRequested() && !stopRequested()) {
    const uint64_t frame = engine.time().frameCount;
    if (frames && static_cast<int>(frame) >= *frames) break;
    // A recording ends with its frames; a scenario of timed actions with its last action.
    if (stopAtScenarioEnd && scenario->finished() && (!frameTimes || frame >= frameTimes->size())) break;
    if (frameTimes && frame < frameTimes->size()) {
      engine.frame((*frameTimes)[frame]);
      last = std::chrono::steady_clock::now();
    } else if (headless) {
      engine.step();
    } else {
      auto now = std::chrono::steady_clock::now();
      double dt = std::chrono::duration<double>(now - last).count();
      last = now;
      engine.frame(dt);
    }
  }

  if (!cl.screenshot.empty()) takeScreenshot(engine, cl.screenshot);
  const uint64_t ranFrames = engine.time().frameCount;
  const double simulated = engine.time().unscaledTime;
  const size_t objects = engine.scene().objectCount();
  if (stopRequested()) log::warning("stopped by a signal; quitting as usual");
  const RunSnapshot snapshot = cl.dumpState.empty() ? RunSnapshot{} : snapshotBeforeQuit(engine);
  engine.shutdown();
  if (!cl.dumpState.empty() && !writeStateDump(engine, snapshot, cl.dumpState, error)) log::error(error);
  if (recorder && !cl.record.empty()) {  // windowed runs record for the report key alone
    if (recorder->write(cl.record, "knitwalk " KW_VERSION, error))
      std::printf("knitwalk: recorded %llu frames to %s\n", static_cast<unsigned long long>(recorder->frames()),
                  cl.record.c_str());
    else
      std::fprintf(stderr, "knitwalk: %s\n", error.c_str());
  }
  if (cl.profile) printProfile(engine, entered);
  if (headless)
    std::printf("knitwalk: ran %llu frames (%.2f s simulated), %zu scene objects, %zu content errors, %zu log lines\n",
                static_cast<unsigned long long>(ranFrames), simulated, objects, contentErrorsReported() - errorsBefore,
                log::lines().size());
  return 0;
}

}  // namespace kw
