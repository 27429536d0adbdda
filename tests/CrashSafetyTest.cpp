// Short runs of the crash harness: the game killed at random moments of scripted play, and
// its store checked after each kill, half of the runs autoplayed (tools/crash_kill runs it long).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct KillPattern {
  const char* what;
  int runs;
  int maxMs;
  int autoplayMs;
};

// The first row kills through play and saving; the second mostly inside the first start-ups,
// where a store may be left without its table several launches in a row.
const KillPattern kPatterns[] = {
    {"through play", 12, 300, 800},
    {"in the first start-ups", 20, 10, 10},
};

TEST(CrashSafety, KilledGameKeepsEveryCompletedFrameAndItsLaunchCount) {
  for (const KillPattern& p : kPatterns) {
    SCOPED_TRACE(p.what);
    const std::string command = std::string(KW_CRASH_KILL_EXE) + " --runs " + std::to_string(p.runs) + " --max-ms " +
                                std::to_string(p.maxMs) + " --autoplay-ms " + std::to_string(p.autoplayMs) + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string report;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out)) report += buffer;
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    const std::string passed = std::to_string(p.runs) + " of " + std::to_string(p.runs) + " runs passed";
    EXPECT_NE(report.find(passed), std::string::npos) << report;
  }
}

}  // namespace
