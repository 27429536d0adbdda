// Progress survives the process being killed at any moment: the game plays a scripted
// session and is killed with SIGKILL after a random delay, again and again, on one data
// folder. After every kill the store must pass SQLite's integrity check, keep every key it
// held before the run, and never count fewer launches than before.
// KW_CRASH_RUNS sets the number of kills (20 by default; 200 for the full measure).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct StoreState {
  std::string integrity;                    // "ok" when sound
  std::map<std::string, std::string> rows;  // key -> value as text
};

StoreState readStore(const fs::path& file) {
  StoreState st;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    st.integrity = "cannot open";
    sqlite3_close(db);
    return st;
  }
  auto each = [&](const char* sql, auto&& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) row(s);
    sqlite3_finalize(s);
  };
  auto text = [](sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { st.integrity += text(s, 0); });
  each("SELECT key, value FROM prefs", [&](sqlite3_stmt* s) { st.rows[text(s, 0)] = text(s, 1); });
  sqlite3_close(db);
  return st;
}

pid_t start(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

int launches(const StoreState& st) {
  auto it = st.rows.find("QV_PLAYER_LAUNCH_COUNT");
  return it == st.rows.end() ? 0 : std::atoi(it->second.c_str());
}

TEST(CrashSafety, KilledRunsLoseNothingAndNeverCountBack) {
  const char* env = std::getenv("KW_CRASH_RUNS");
  const int runs = env ? std::max(1, std::atoi(env)) : 20;
  const fs::path dir = fs::temp_directory_path() / ("kw-crash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Play, steer in circles, pause and resume, go home and play again, for as long as it lives.
  std::ofstream(dir / "play.json") << R"({ "actions": [
      { "at": 0.2, "do": "press", "path": "Game/MenuHome/bPlay" },
      { "do": "finger_down", "x": 624, "y": 600 },
      { "do": "wait", "seconds": 0.3 }, { "do": "finger_move", "x": 900, "y": 900 },
      { "do": "wait", "seconds": 0.3 }, { "do": "finger_move", "x": 300, "y": 1200 },
      { "do": "finger_up" }, { "do": "pause" }, { "do": "resume" },
      { "do": "press", "path": "Game/MenuGame/bBack" },
      { "do": "wait", "seconds": 0.5 }, { "do": "press", "path": "Game/MenuHome/bPlay" } ] })";
  std::mt19937 random(15);
  std::uniform_int_distribution<int> delayMs(5, 400);
  StoreState before;
  int killedMidRun = 0;
  for (int i = 0; i < runs; ++i) {
    const pid_t pid = start({KW_GAME_EXE, "--headless", "--seconds", "100000", "--seed", std::to_string(i + 1),
                             "--data-dir", dir.string(), "--scenario", (dir / "play.json").string()});
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(delayMs(random)) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    killedMidRun += WIFSIGNALED(status) ? 1 : 0;
    if (!fs::exists(dir / "preferences.sqlite")) continue;  // killed before the store was made
    const StoreState after = readStore(dir / "preferences.sqlite");
    ASSERT_EQ(after.integrity, "ok") << "run " << i;
    for (const auto& [key, value] : before.rows) EXPECT_TRUE(after.rows.count(key)) << "run " << i << " lost " << key;
    EXPECT_GE(launches(after), launches(before)) << "run " << i;
    EXPECT_LE(launches(after), launches(before) + 1) << "run " << i;
    before = after;
  }
  EXPECT_EQ(killedMidRun, runs) << "every run must still be playing when killed";
  EXPECT_GT(launches(before), 0);
  std::printf("crash safety: %d kills, %d launches counted, %zu keys kept\n", runs, launches(before),
              before.rows.size());
  fs::remove_all(dir);
}

}  // namespace
