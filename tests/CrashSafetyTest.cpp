// A short run of the crash harness: the game killed at random moments of scripted play, and
// its store checked after each kill, half of the runs autoplayed (tools/crash_kill runs it long).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(CrashSafety, KilledGameKeepsEveryCompletedFrameAndItsLaunchCount) {
  const std::string command = std::string(KW_CRASH_KILL_EXE) + " --runs 12 --max-ms 300 --autoplay-ms 800 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string report;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, out)) report += buffer;
  const int status = pclose(out);
  ASSERT_TRUE(WIFEXITED(status)) << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  EXPECT_NE(report.find("12 of 12 runs passed"), std::string::npos) << report;
}

}  // namespace
