// Cold start of the knitwalk program: exec to the end of its first frame (the first swap,
// windowed), and its peak resident memory, over several launches. The program is started
// with --profile and told the launch time through KW_LAUNCH_TIME_NS, so dynamic loading is
// counted too. Prints min / median / max.
//
//   ./build/bench/startup [--runs N] [--windowed] [--frames N] [--quality Q] [--settle MS]
//   (windowed under a display: LP_NUM_THREADS=2 xvfb-run -a ./build/bench/startup --windowed)
//
// Windowed, each launch waits --settle ms first (300 by default, 0 headless): an X server
// whose last client leaves resets itself, Xvfb recompiling its keyboard map with xkbcomp
// for some 30 ms, and a launch right after the last one's exit would count that wait in
// its own start. A display a player starts the game on has other clients and no reset.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Launch {
  double firstFrameMs = -1;
  double peakMb = -1;
};

Launch launch(const std::string& exe, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  setenv("KW_LAUNCH_TIME_NS", stamp.c_str(), 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return {};
  waitpid(pid, nullptr, 0);
  Launch l;
  if (auto at = text.find("first frame ended "); at != std::string::npos)
    l.firstFrameMs = std::atof(text.c_str() + at + std::strlen("first frame ended "));
  if (auto at = text.find("peak resident memory "); at != std::string::npos)
    l.peakMb = std::atof(text.c_str() + at + std::strlen("peak resident memory "));
  return l;
}

void report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  if (v.empty() || v.front() < 0) {
    std::printf("%-28s no figure (did the program run?)\n", what);
    return;
  }
  std::printf("%-28s %8.1f %8.1f %8.1f %s\n", what, v.front(), v[v.size() / 2], v.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool windowed = false;
  std::string frames = "1", quality = "auto";
  int settleMs = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--windowed")) windowed = true;
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = argv[++i];
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) quality = argv[++i];
    if (!std::strcmp(argv[i], "--settle") && i + 1 < argc) settleMs = std::max(0, std::atoi(argv[++i]));
  }
  if (settleMs < 0) settleMs = windowed ? 300 : 0;
  const std::string exe = KW_GAME_EXE;
  const std::string data =
      (std::filesystem::temp_directory_path() / ("kw-startup-" + std::to_string(getpid()))).string();
  std::vector<std::string> args{"--frames",   frames, "--profile", "--log-level", "off",
                                "--data-dir", data,   "--quality", quality};
  if (!windowed) args.push_back("--headless");
  std::vector<double> first, peak;
  for (int i = 0; i < runs; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const Launch l = launch(exe, args);
    first.push_back(l.firstFrameMs);
    peak.push_back(l.peakMb);
  }
  std::filesystem::remove_all(data);
  std::printf("%s, %d launches, %s frames, %d ms apart    min   median      max\n", windowed ? "windowed" : "headless",
              runs, frames.c_str(), settleMs);
  report("exec -> end of first frame", first, "ms");
  report("peak resident memory", peak, "MB");
  return 0;
}
