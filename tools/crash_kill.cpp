// crash_kill: plays the game headless in a child process, kills it with SIGKILL at a random
// moment, and checks the store it leaves: the file passes SQLite's integrity check, it holds
// exactly what the last completed frame had written (or, when the kill came inside a commit,
// what a frame or pause since was committing), and the launch count never goes back. Repeats on
// the same data folder, as a player relaunching after each crash would.
//
//   crash_kill [--runs N] [--seed S] [--max-ms M] [--autoplay-ms A] [--winnable-every K] [--data DIR]
//
// After every K-th kill (1 by default, 0 never) a copy of the data folder is played by the
// autoplayer until it wins the level the kill left: a store that keeps every key but leaves
// a level that cannot be won fails too.
//
// Runs alternate in pairs between a short scripted round (into a level and back, pause and
// resume, fingers), repeated, and the autoplayer, which collects wool, has pyjamas crafted,
// wins levels and builds the next ones: the store's busiest moments. Autoplayed runs are
// killed within A ms (2,500 by default), long enough to get from a launch to a win.
//
// The child reports over a pipe, after the game's work of each frame and before its commit,
// what the store will hold, and after the frame that the commit is done; a key written by a
// script every frame makes every frame commit. A frame's commit may wait (the store holds
// commits while it empties its journal) and land with a later frame's, or with a pause's,
// which commits at once and is reported too: the file then holds what one of the frames or
// pauses since the last completed frame left. Half of the runs are killed at a random time
// within M ms, the others as a large frame (1,000 keys every 40th frame) begins its commit. Exit status 0 when every
// run passed.
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autoplay/Autoplay.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/EngineSystem.h"
#include "platform/Log.h"
#include "platform/app/Scenario.h"

namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, std::string>;  // key -> "<type>:<value>", as stored

constexpr const char* kProbeKey = "CRASH_PROBE_";
constexpr int kProbeKeys = 1024;
constexpr const char* kBurstKey = "CRASH_BURST_";
constexpr int kBurstKeys = 1000;
constexpr int kBurstEvery = 40;
constexpr const char* kLaunchKey = "QV_PLAYER_LAUNCH_COUNT";
constexpr const char* kLevelKey = "LEVEL1";
constexpr double kWinSeconds = 300.0;  // s of simulated play the autoplayer gets to win the level left  // the game
                                       // store's level, under its key version 1

// Scripted play, over and over: into a level and back, with a pause between. Scenario times
// count from the start of the run, so each round is shifted to begin at `start`.
std::string play(double start) {
  struct Step {
    double at;
    const char* action;
  };
  const Step steps[] = {
      {0.10, R"("do": "press", "path": "Game/MenuHome/bPlay")"},
      {0.15, R"("do": "finger_down", "x": 624, "y": 600)"},
      {0.20, R"("do": "finger_move", "x": 700, "y": 900)"},
      {0.25, R"("do": "finger_up")"},
      {0.30, R"("do": "pause")"},
      {0.32, R"("do": "resume")"},
      {0.40, R"("do": "press", "path": "Game/MenuGame/bBack")"},
      {0.50, R"("do": "press", "path": "Game/MenuHome/bPlay")"},
      {0.60, R"("do": "press", "path": "Game/MenuGame/bBack")"},
  };
  std::string out = R"({"actions": [)";
  for (const Step& step : steps) {
    if (out.back() == '}') out += ",";
    out += R"({"at": )" + std::to_string(start + step.at) + ", " + step.action + "}";
  }
  return out + "]}";
}
constexpr double kRound = 0.7;  // s of simulated time per round of play

// Every key and value is encoded every frame: a table, not snprintf, keeps the child near
// the game's own frame rate.
std::string hex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(s.size() * 2, '0');
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out[2 * i] = kDigits[c >> 4];
    out[2 * i + 1] = kDigits[c & 15];
  }
  return out;
}

std::string encode(const kw::Preferences::Value& v) {
  char b[64];
  if (const int* i = std::get_if<int>(&v)) {
    std::snprintf(b, sizeof b, "i:%d", *i);
    return b;
  }
  if (const float* f = std::get_if<float>(&v)) {
    std::snprintf(b, sizeof b, "f:%a", static_cast<double>(*f));
    return b;
  }
  return "s:" + hex(std::get<std::string>(v));
}

void writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) _exit(4);  // the parent went away
    done += static_cast<size_t>(n);
  }
}

// In the child: the last phase before the commit. Writes the probe key of this frame and
// tells the parent how the store is about to change. The probe keys rotate, so that a
// frame's write is not simply overwritten by the next frame's.
class Reporter final : public kw::EngineSystem {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  void endFrame(kw::Engine& engine) override {
    kw::Preferences& prefs = engine.preferences();
    const auto frame = static_cast<int>(engine.time().frameCount);
    prefs.setInt(kProbeKey + std::to_string(frame % kProbeKeys), frame);
    // Now and then a large transaction, long enough for a kill to land inside it.
    if (frame % kBurstEvery == 0)
      for (int i = 0; i < kBurstKeys; ++i)
        prefs.setString(kBurstKey + std::to_string(i), std::string(64, static_cast<char>('a' + frame % 26)));
    report(prefs);
  }
  // A pause commits what the store holds at once, in the middle of a frame; it is called
  // before the store's save.
  void applicationPause(kw::Engine& engine, bool paused) override {
    if (paused) report(engine.preferences());
  }

 private:
  void report(const kw::Preferences& prefs) {
    // Both maps are sorted by key: one walk finds what changed, and only that is encoded.
    const auto& now = prefs.entries();
    std::string changes;
    size_t n = 0;
    auto a = now.begin();
    auto b = last_.begin();
    while (a != now.end() || b != last_.end()) {
      if (b == last_.end() || (a != now.end() && a->first < b->first)) {
        changes += "S " + hex(a->first) + " " + encode(a->second) + "\n";
        ++n, ++a;
      } else if (a == now.end() || b->first < a->first) {
        changes += "R " + hex(b->first) + "\n";
        ++n, ++b;
      } else {
        if (a->second != b->second) {
          changes += "S " + hex(a->first) + " " + encode(a->second) + "\n";
          ++n;
        }
        ++a, ++b;
      }
    }
    last_ = now;
    writeAll(fd_, "I " + std::to_string(n) + "\n" + changes);
  }

  int fd_;
  std::map<std::string, kw::Preferences::Value, std::less<>> last_;
};

[[noreturn]] void child(const fs::path& data, int fd, bool autoplay) {
  kw::log::setConsole(false);
  kw::EngineSettings settings;
  settings.headless = true;
  settings.dataDir = data;
  settings.contentDir = KW_SOURCE_DIR "/content";
  kw::Engine engine(settings);
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  engine.addSystem(std::make_unique<Reporter>(fd));
  auto step = [&] {
    engine.step();
    // The frame's writes are in the file unless the flush failed (then they are pending).
    if (engine.preferences().pendingCount() == 0) writeAll(fd, "D\n");
  };
  if (autoplay) {
    engine.addSystem(std::make_unique<Quorvel::Autoplay>(Quorvel::Autoplay::Settings{}));
    for (;;) step();
  }
  for (;;) {
    std::string error;
    const double start = engine.time().unscaledTime;
    auto* round = engine.addSystem(std::make_unique<kw::Scenario>());
    if (!round->parse(play(start), error)) _exit(3);
    while (engine.time().unscaledTime - start < kRound) step();
  }
}

// The pipe's records: "I <n>" and n changes ("S key value", "R key"), then "D" once the
// frame committed. The child starts from the file as the last run left it.
struct Reports {
  using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;  // key, value or removed
  State done;                   // what the last completed frame left
  std::optional<State> intent;  // what the frames after it were committing
  std::vector<Changes> since;   // each record's changes since `done`, in order
  int frames = 0;
  int intents = 0;      // frames that reached their commit
  size_t lastSize = 0;  // changes the last of them committed
  std::string buffer;

  static void apply(const Changes& changes, State& s) {
    for (const auto& [key, value] : changes)
      if (value)
        s[key] = *value;
      else
        s.erase(key);
  }

  // Whether `file` is what one of the frames or pauses since the last completed frame left.
  bool leftSinceDone(const State& file) const {
    State s = done;
    for (const Changes& c : since) {
      apply(c, s);
      if (s == file) return true;
    }
    return false;
  }

  void feed(std::string_view bytes) {
    buffer += bytes;
    for (;;) {
      size_t eol = buffer.find('\n');
      if (eol == std::string::npos) return;
      std::string line = buffer.substr(0, eol);
      if (line == "D") {
        if (intent) done = std::move(*intent);
        intent.reset();
        since.clear();
        ++frames;
        buffer.erase(0, eol + 1);
        continue;
      }
      // "I n": n changes to what the last frame left; waits for the whole record.
      size_t n = std::strtoul(line.c_str() + 2, nullptr, 10);
      size_t at = eol + 1;
      State s = intent ? *intent : done;
      Changes changes;
      for (size_t i = 0; i < n; ++i) {
        size_t end = buffer.find('\n', at);
        if (end == std::string::npos) return;
        std::string entry = buffer.substr(at, end - at);
        size_t space = entry.find(' ', 2);
        if (entry[0] == 'R')
          changes.emplace_back(entry.substr(2), std::nullopt);
        else
          changes.emplace_back(entry.substr(2, space - 2), entry.substr(space + 1));
        at = end + 1;
      }
      apply(changes, s);
      since.push_back(std::move(changes));
      intent = std::move(s);
      ++intents;
      lastSize = n;
      buffer.erase(0, at);
    }
  }
};

struct Check {
  bool ok = false;
  std::string why;
  bool noTable = false;
  State state;
  int launches = -1;
  int level = -1;  // the level the player is on, to show that the kills met real progress
};

Check readStore(const fs::path& file) {
  Check c;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    c.why = "cannot open: " + std::string(db ? sqlite3_errmsg(db) : "?");
    sqlite3_close(db);
    return c;
  }
  sqlite3_stmt* s = nullptr;
  std::string integrity;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    integrity = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  if (integrity != "ok") {
    c.why = "integrity check: " + integrity;
    sqlite3_close(db);
    return c;
  }
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &s, nullptr) != SQLITE_OK) {
    c.why = "no table: " + std::string(sqlite3_errmsg(db));
    c.noTable = true;
    sqlite3_close(db);
    return c;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    kw::Preferences::Value v;
    switch (sqlite3_column_int(s, 1)) {
      case 0:
        v = sqlite3_column_int(s, 2);
        break;
      case 1:
        v = static_cast<float>(sqlite3_column_double(s, 2));
        break;
      default:
        v = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                        static_cast<size_t>(sqlite3_column_bytes(s, 2)));
    }
    c.state[hex(key)] = encode(v);
    if (key == kLaunchKey) c.launches = std::get<int>(v);
    if (const int* i = std::get_if<int>(&v); i && key == kLevelKey) c.level = *i;
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  c.ok = true;
  return c;
}

std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::strtoul(std::string(h.substr(i, 2)).c_str(), nullptr, 16));
  return out;
}

std::string firstDifference(const State& a, const State& b) {
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end()) return "key " + unhex(k) + " missing";
    if (it->second != v) return "key " + unhex(k) + " is " + it->second + ", not " + v;
  }
  for (const auto& [k, v] : b)
    if (!a.count(k)) return "key " + unhex(k) + " unexpected";
  return {};
}

/// Whether the level the store leaves can still be won: a copy of the data folder is played
/// by the autoplayer in a child process until it wins one level. Empty when it can.
std::string unwinnable(const fs::path& data, int run) {
  const fs::path copy = data.parent_path() / (data.filename().string() + "-winnable");
  std::error_code ec;
  fs::remove_all(copy, ec);
  fs::copy(data, copy, fs::copy_options::recursive, ec);
  if (ec) return "cannot copy the data folder: " + ec.message();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    kw::log::setConsole(false);
    kw::EngineSettings settings;
    settings.headless = true;
    settings.dataDir = copy;
    settings.contentDir = KW_SOURCE_DIR "/content";
    settings.seed = static_cast<uint64_t>(run);
    kw::Engine engine(settings);
    kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
    Quorvel::Autoplay::Settings play;
    play.levels = 1;
    play.levelTimeLimit = kWinSeconds;
    auto* autoplay = engine.addSystem(std::make_unique<Quorvel::Autoplay>(play));
    for (int frame = 0; frame < static_cast<int>(kWinSeconds * 60.0) + 600 && !engine.quitRequested(); ++frame)
      engine.step();
    _exit(autoplay->won().size() == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(copy, ec);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "the level the kill left cannot be won by the autoplayer within " + std::to_string(int(kWinSeconds)) + " s";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  unsigned seed = static_cast<unsigned>(std::random_device{}());
  int maxMs = 400;
  int autoplayMs = 2500;
  fs::path data = fs::temp_directory_path() / ("kw-crash-kill-" + std::to_string(getpid()));
  bool ownData = true;
  int checkWinnable = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view a = argv[i];
    if (a == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (a == "--seed")
      seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (a == "--max-ms")
      maxMs = std::atoi(argv[i + 1]);
    else if (a == "--autoplay-ms")
      autoplayMs = std::atoi(argv[i + 1]);
    else if (a == "--winnable-every")
      checkWinnable = std::atoi(argv[i + 1]);
    else if (a == "--data")
      data = argv[i + 1], ownData = false;
    else {
      std::fprintf(stderr, "crash_kill: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (runs < 1 || maxMs < 1 || autoplayMs < 1 || checkWinnable < 0) {
    std::fprintf(stderr, "crash_kill: --runs, --max-ms and --autoplay-ms take positive numbers\n");
    return 2;
  }
  std::error_code ec;
  if (ownData) fs::remove_all(data, ec);
  fs::create_directories(data, ec);
  const fs::path file = data / "preferences.sqlite";
  std::mt19937 random(seed);
  std::printf("crash_kill: %d runs, seed %u, kills within %d ms (autoplayed runs %d ms), data in %s\n", runs, seed,
              maxMs, autoplayMs, data.c_str());

  State before;
  bool everCommitted = false;
  int launches = 0;
  int level = 1;
  int failures = 0;
  int inStartUp = 0;
  int inCommit = 0;
  int committedNotDone = 0;
  long totalFrames = 0;
  for (int run = 1; run <= runs; ++run) {
    const bool autoplay = (run - 1) / 2 % 2 == 1;
    int fds[2];
    if (pipe(fds) != 0) return 2;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      ::close(fds[0]);
      child(data, fds[1], autoplay);
    }
    ::close(fds[1]);
    Reports reports;
    reports.done = before;
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(
                                                               0, (autoplay ? autoplayMs : maxMs) * 1000)(random));
    // Every other run is killed just as a large frame begins its commit, a moment a random
    // time rarely meets: the child commits right after it reports.
    const int killAtCommit = run % 2 ? 0 : std::uniform_int_distribution<int>(1, 200)(random);
    char chunk[65536];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;  // the child died on its own
        reports.feed({chunk, static_cast<size_t>(n)});
        if (killAtCommit && reports.intents >= killAtCommit && reports.lastSize >= kBurstKeys) break;
      }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // What the child wrote before it died is still in the pipe.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) reports.feed({chunk, static_cast<size_t>(n)});
    ::close(fds[0]);

    std::string why;
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
      why = "the game ended by itself, status " + std::to_string(status);
    Check c = readStore(file);
    // Killed in start-up before any run made its table, the store may not exist yet or hold no
    // table yet (the file is made before its table): nothing was committed, so nothing can be
    // lost. Under load several first start-ups in a row can end that way.
    const bool neverCommitted = !everCommitted && (!fs::exists(file) || c.noTable);
    if (why.empty() && !c.ok && !neverCommitted) why = c.why;
    if (why.empty() && c.ok) {
      std::string vsDone = firstDifference(reports.done, c.state);
      std::string vsIntent = !reports.intent                  ? "no frame was committing"
                             : reports.leftSinceDone(c.state) ? std::string()
                                                              : firstDifference(*reports.intent, c.state);
      if (!vsDone.empty() && !vsIntent.empty()) why = "lost a completed frame's write: " + vsDone;
      if (vsDone.empty() && reports.frames == 0) ++inStartUp;
      if (reports.intent) ++inCommit;
      if (!vsDone.empty() && vsIntent.empty()) ++committedNotDone;
      if (c.launches >= 0 && c.launches < launches)
        why = "launch count went back from " + std::to_string(launches) + " to " + std::to_string(c.launches);
    }
    for (const auto& e : fs::directory_iterator(data, ec))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) why = "the store was moved aside";
    if (why.empty() && checkWinnable && run % checkWinnable == 0) why = unwinnable(data, run);
    totalFrames += reports.frames;
    if (!why.empty()) {
      ++failures;
      std::printf("run %d: FAILED after %d frames: %s\n", run, reports.frames, why.c_str());
    }
    if (c.ok) {
      everCommitted = true;
      before = c.state;
      launches = std::max(launches, c.launches);
      level = std::max(level, c.level);
    }
  }
  std::printf(
      "crash_kill: %d of %d runs passed; %ld frames completed in all; killed %d times before the first frame, %d "
      "times while a frame was committing (%d of them after its commit had landed); launch count %d; level %d "
      "reached\n",
      runs - failures, runs, totalFrames, inStartUp, inCommit, committedNotDone, launches, level);
  if (ownData && failures == 0) fs::remove_all(data, ec);
  return failures == 0 ? 0 : 1;
}
