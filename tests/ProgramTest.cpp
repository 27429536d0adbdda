// The knitwalk program end to end: options, headless runs, scenarios and the state dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProgramRun.h"
#include "platform/Json.h"

// Runs the built executable as a child process and judges it from outside, by its exit status, the
// text it prints and the files it leaves. Runs that end by themselves go through runKnitwalk,
// which blocks until the program is done; runs that need a time limit or a signal go through
// startKnitwalk and then waitFor, which share the process id. The Program fixture supplies the
// folder that holds a test's inputs, its data folder and any captured output. Across the tests,
// status 0 means an ordinary end and 2 a refused start.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using testutil::RunResult;

// The arguments go through the shell unquoted, so spaces split them and a path given here must
// hold none. There is no time limit: the call returns only when the program has ended.
RunResult runKnitwalk(const std::string& args) { return testutil::runCommand(std::string(KW_GAME_EXE) + " " + args); }

class Program : public ::testing::Test {
 protected:
  void SetUp() override { dir = testutil::freshTestFolder("kw-program-"); }
  // Runs even when an ASSERT has left the test body early. The files are gone afterwards, which is
  // why the checks put the program's output into their failure messages.
  void TearDown() override { fs::remove_all(dir); }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // check and not as an exception.
  std::string read(const fs::path& p) { return testutil::readFile(p); }
  fs::path dir;
};

TEST_F(Program, BadOptionsGiveOneLineAndStatusTwo) {
  // Covers an unknown option, options whose value is missing, values of the wrong kind or range
  // (99999999999 does not fit in 32 bits), and a flag that is given a value.
  for (const char* args : {"--frobnicate", "--frames", "--frames -3", "--frames abc", "--seconds x", "--log-level loud",
                           "--seed 99999999999", "--headless=1", "--scenario /nonexistent", "--quality ultra",
                           "--quality", "--profile=yes"}) {
    RunResult r = runKnitwalk(args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    EXPECT_NE(r.output.find("knitwalk: "), std::string::npos) << args;
  }
}

TEST_F(Program, HelpListsTheOptionsAndVersionPrints) {
  RunResult r = runKnitwalk("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* opt :
       {"--headless", "--frames", "--seconds", "--seed", "--data-dir", "--content", "--config", "--dev-build",
        "--log-level", "--scenario", "--dump-state", "--quality", "--profile", "--version"})
    EXPECT_NE(r.output.find(opt), std::string::npos) << opt;
  EXPECT_EQ(runKnitwalk("--version").status, 0);
}

TEST_F(Program, ScenarioRunWritesTheStateDump) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program starts. The press names a button that does not exist on purpose: the run must log that
  // and still go on to the quit.
  std::ofstream(dir / "s.json") << R"({ "actions": [
      { "at": 0.1, "do": "finger_down", "x": 100, "y": 200 },
      { "do": "wait", "seconds": 0.1 },
      { "do": "finger_move", "x": 150, "y": 260 },
      { "do": "finger_up" },
      { "do": "pause" }, { "do": "resume" },
      { "do": "internet", "reachable": false },
      { "at": 0.5, "do": "press", "path": "No/Such/Button" },
      { "at": 1.0, "do": "quit" } ] })";
  RunResult r = runKnitwalk("--headless --data-dir " + (dir / "data").string() + " --scenario " +
                            (dir / "s.json").string() + " --dump-state " + (dir / "dump.json").string());
  // Stops here on failure, since the dump is only worth reading after a run that ended well.
  ASSERT_EQ(r.status, 0) << r.output;
  auto doc = kw::JsonDocument::parse(read(dir / "dump.json"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  kw::JsonView root = doc.root();
  // Quit at 1.0 s of simulated time: frame 60 at 1/60 s per frame.
  EXPECT_NEAR(root.get("unscaledTime").asNumber(), 1.0, 0.02);
  // One frame of slack below the expected 60, in step with the 0.02 s tolerance above, which is
  // just over one frame of 1/60 s.
  EXPECT_GE(root.get("frames").asInt(), 59);
  EXPECT_TRUE(root.get("scene").isArray());
  EXPECT_GT(root.get("scene").size(), 0u);
  EXPECT_TRUE(root.get("scene")[0].has("path"));
  EXPECT_TRUE(root.get("scene")[0].get("position").isArray());
  EXPECT_TRUE(root.get("preferences").isObject());
  // The whole log is searched because the place of the message among the other entries is not
  // fixed.
  bool sawPressError = false;
  for (size_t i = 0; i < root.get("log").size(); ++i)
    sawPressError |=
        root.get("log")[i].get("text").asString().find("no button at \"No/Such/Button\"") != std::string::npos;
  EXPECT_TRUE(sawPressError);
}

TEST_F(Program, ScenarioErrorsNameTheAction) {
  // Actions are counted from 0 and the first one is valid, so the error has to name action 1.
  std::ofstream(dir / "bad.json") << R"({ "actions": [ { "do": "wait", "seconds": 1 }, { "do": "dance" } ] })";
  RunResult r =
      runKnitwalk("--headless --data-dir " + (dir / "data").string() + " --scenario " + (dir / "bad.json").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("action 1: unknown action \"dance\""), std::string::npos) << r.output;
}

TEST_F(Program, HeadlessDemoRunsAndReports) {
  RunResult r = runKnitwalk("--headless --frames 30 --seed 7 --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ran 30 frames"), std::string::npos) << r.output;
  // The test never creates the data folder, so this also shows that the program makes it.
  EXPECT_TRUE(fs::exists(dir / "data" / "preferences.sqlite"));
}

// A player's copy says nothing a player can do nothing about: no notes on what the build's
// configuration leaves out, no debug lines; a development build still has the notes, as
// information: the checkout leaves ads, Facebook and the server out on purpose.
TEST_F(Program, AStoreBuildStartsWithoutAWarningOrDebugLine) {
  // Both runs share one data folder, so the development run starts with what the store run left
  // there.
  const std::string args = "--headless --frames 30 --data-dir " + (dir / "data").string();
  RunResult store = runKnitwalk(args + " --store-build");
  EXPECT_EQ(store.status, 0) << store.output;
  EXPECT_EQ(store.output.find("[warning]"), std::string::npos) << store.output;
  EXPECT_EQ(store.output.find("[AB Testing]"), std::string::npos) << store.output;
  RunResult dev = runKnitwalk(args + " --dev-build");
  EXPECT_NE(dev.output.find("[info] [ZezoDuvuz][CONFIG][Ads] not init"), std::string::npos) << dev.output;
  EXPECT_EQ(dev.output.find("[warning]"), std::string::npos) << dev.output;
}

TEST_F(Program, ProfilePrintsEveryPhaseTheFirstFrameAndPeakMemory) {
  RunResult r = runKnitwalk("--headless --frames 40 --profile --quality low --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("frame profile over 40 frames"), std::string::npos) << r.output;
  for (const char* row :
       {"fixed steps", "input", "update", "callbacks", "tweens", "late update", "render", "destruction", "end of frame",
        "save", "whole frame", "system UiSystem", "system PhysicsWorld", "first frame ended", "peak resident memory"})
    EXPECT_NE(r.output.find(row), std::string::npos) << row << "\n" << r.output;
}

// What can be checked before the first frame fails there, with one line and status 2.
TEST_F(Program, StartUpChecksFailBeforeTheFirstFrame) {
  fs::create_directories(dir / "empty-content");
  // A folder with a file's name: the path exists but cannot be read as a file.
  fs::create_directories(dir / "folder.json");
  // Cut off after the colon, so the parser meets the end of the text where a value should be.
  std::ofstream(dir / "bad.json") << "{ \"InterstitialInterval\": ";
  // The 50000 opening brackets are matched by as many closing ones, so depth is the only thing to
  // refuse here.
  std::ofstream(dir / "deep.json") << std::string(50000, '[') + std::string(50000, ']');
  // Well-formed JSON whose top level is an array where an object is wanted.
  std::ofstream(dir / "list.json") << "[1, 2]";
  const std::string data = " --headless --frames 5 --data-dir " + (dir / "data").string();
  struct Case {
    std::string args;
    std::string says;
  };
  // Each case is refused for the reason its text names. The 1e10 is a well-formed number beyond
  // the limit, while StopSignalsQuitAsUsual passes 30000000 to the same option and runs. The
  // screenshot case conflicts with the --headless in the shared arguments.
  const Case cases[] = {
      {"--content " + (dir / "empty-content").string(), "has no game scene"},
      {"--dump-state " + (dir / "no/such/folder/d.json").string(), "--dump-state: cannot write"},
      {"--dump-state " + dir.string(), "--dump-state: cannot write"},
      {"--config " + (dir / "folder.json").string(), "--config: cannot read"},
      {"--config " + (dir / "missing.json").string(), "--config: cannot read"},
      {"--config " + (dir / "bad.json").string(), "syntax error"},
      {"--config " + (dir / "deep.json").string(), "nested deeper than"},
      {"--config " + (dir / "list.json").string(), "expected a JSON object"},
      {"--scenario " + (dir / "folder.json").string(), "is a folder, not a scenario file"},
      {"--scenario " + (dir / "deep.json").string(), "nested deeper than"},
      {"--seconds 1e10", "--seconds needs a number from 0 to"},
      {"--screenshot " + (dir / "shot.png").string(), "knitwalk: --screenshot needs a window"},
  };
  for (const Case& c : cases) {
    RunResult r = runKnitwalk(c.args + data);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    // A completed run reports itself as "ran 30 frames" or the like, so finding this text would
    // mean the check came too late.
    EXPECT_EQ(r.output.find("ran "), std::string::npos) << c.args << ": no frame may run";
  }
  // A dump path in a missing folder must be refused without creating that folder.
  EXPECT_FALSE(fs::exists(dir / "no/such/folder"));
}

TEST_F(Program, ScenarioValuesOfTheWrongTypeAreErrorsAndUnknownKeysWarnings) {
  struct Case {
    const char* action;
    const char* says;
  };
  // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits, and 1e308 fits a double
  // but not a float. Both must be refused, not converted.
  const Case cases[] = {
      {R"({ "do": "internet", "reachable": "false" })", "\"reachable\" must be true or false"},
      {R"({ "do": "finger_down", "finger": "one", "x": 1, "y": 1 })", "\"finger\" must be a whole number"},
      {R"({ "do": "finger_down", "finger": 4294967296, "x": 1, "y": 1 })", "\"finger\" must be a whole number"},
      {R"({ "do": "finger_down", "x": 1e308, "y": 1 })", "\"x\" must be a number"},
      {R"({ "do": "wait", "seconds": "1" })", "\"seconds\" must be a number"},
      {R"({ "do": "press", "path": 3 })", "\"path\" must be a string"},
      {R"(7)", "expected an object"},
  };
  for (const Case& c : cases) {
    // The case becomes the only action in the list, so the error must always name action 0. The
    // same file is overwritten for each case.
    std::ofstream(dir / "s.json", std::ios::trunc) << std::string(R"({ "actions": [ )") + c.action + " ] }";
    RunResult r =
        runKnitwalk("--headless --data-dir " + (dir / "data").string() + " --scenario " + (dir / "s.json").string());
    EXPECT_EQ(r.status, 2) << c.action << ": " << r.output;
    EXPECT_NE(r.output.find("action 0: " + std::string(c.says)), std::string::npos) << c.action << ": " << r.output;
  }
  // One misspelt key sits at the top level and one inside an action, each beside the correct key,
  // so the scenario still works and must end with status 0.
  std::ofstream(dir / "s.json", std::ios::trunc)
      << R"({ "actoins": [], "actions": [ { "do": "wait", "seconds": 0.1, "secnds": 2 }, { "do": "quit" } ] })";
  RunResult r =
      runKnitwalk("--headless --data-dir " + (dir / "data").string() + " --scenario " + (dir / "s.json").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("unknown key \"actoins\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("action 0: unknown key \"secnds\" for \"wait\""), std::string::npos) << r.output;
}

TEST_F(Program, MisspeltConfigKeysAreNamedAndOutOfRangeValuesRefused) {
  // The first key lacks an "i" and must be named as unknown; the second is a known key whose
  // value, 2^32, is one more than 32 bits can hold.
  std::ofstream(dir / "c.json") << R"({ "InterstitalInterval": 5, "ABVersion": 4294967296 })";
  RunResult r = runKnitwalk("--headless --frames 2 --data-dir " + (dir / "data").string() + " --config " +
                            (dir / "c.json").string());
  // Values refused inside a readable config do not stop the run, unlike the unreadable or
  // malformed files in StartUpChecksFailBeforeTheFirstFrame, which end it with status 2.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("unknown key \"InterstitalInterval\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ABVersion"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("out of range"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("no override applied"), std::string::npos) << r.output;

  // The 64 would fit an integer of any usual size, so its refusal comes from the setting's own
  // narrower range.
  for (const char* bad :
       {R"({"InterstitialInterval": -1})", R"({"activeLogs": 4294967296})", R"({"activeLogs": 64})"}) {
    std::ofstream(dir / "c.json", std::ios::trunc) << bad;
    r = runKnitwalk("--headless --frames 2 --data-dir " + (dir / "data").string() + " --config " +
                    (dir / "c.json").string());
    EXPECT_NE(r.output.find("no override applied"), std::string::npos) << bad << ": " << r.output;
  }
}

// Runs knitwalk in the background with its output in `out`; the process id, or -1.
pid_t startKnitwalk(const std::vector<std::string>& args, const fs::path& out) {
  // No shell is involved, so each entry reaches the program as one argument and the returned id is
  // the game's own, which the signal test relies on.
  std::vector<std::string> all = {KW_GAME_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in `all`, so that vector must be complete before this loop
  // and stay unchanged until the spawn. The list has to end with a null pointer.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child carries out these actions in order: descriptor 1 is opened on the file first, then
  // copied to 2, so both streams land in it. Swapped, stderr would keep the test's own. Truncating
  // drops the output of an earlier round.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave the id unspecified on failure, so it is set
  // back to -1.
  if (posix_spawn(&pid, KW_GAME_EXE, &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The exit status, or -1 when the process has not ended within `seconds` (it is then killed).
int waitFor(pid_t pid, double seconds) {
  // Polls about every 10 ms: 20 seconds give 2000 rounds, and somewhat longer in real time, as
  // each sleep is a minimum.
  for (int i = 0; i < seconds * 100; ++i) {
    int st = 0;
    // With WNOHANG the result is 0 while the process still runs. A match also reaps it, so the id
    // must not be waited for or signalled again. Death by a signal gives -1, the same as a
    // timeout.
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  // Blocks until the killed process is gone and reaps it, so no zombie is left behind.
  waitpid(pid, nullptr, 0);
  return -1;
}

// A start that fails after the display was found ends at once and cleanly, though the
// window's context was being made beside it. Repeated, as the exit met that work only now
// and then.
TEST_F(Program, AFailedStartBesideTheWindowsStartEndsCleanly) {
  // This start is not headless, so it needs a display to get as far as the window.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = startKnitwalk(
        {"--data-dir", (dir / "data").string(), "--scenario", (dir / "missing.json").string()}, dir / "out.txt");
    // Must stop the test: with -1, waitpid would take any child and kill would signal every
    // process the user is allowed to.
    ASSERT_GT(pid, 0);
    // A crash or a hang both come back as -1, so 2 shows that the program ended by its own exit.
    EXPECT_EQ(waitFor(pid, 20), 2) << read(dir / "out.txt");
  }
}

// A stop signal ends the run through the ordinary quit, which saves. (Loads are bounded by
// the object cap and give up between objects on a stop: ContentLimits covers that.)
TEST_F(Program, StopSignalsQuitAsUsual) {
  for (int signal : {SIGTERM, SIGINT}) {
    // Without this the store left by the SIGTERM round would end the wait below at once in the
    // SIGINT round.
    fs::remove_all(dir / "data");
    // At 60 frames per simulated second this is 1.8 billion frames, so the run does not reach its
    // own end before the signal.
    const std::vector<std::string> args = {"--headless", "--seconds", "30000000", "--data-dir",
                                           (dir / "data").string()};
    const pid_t pid = startKnitwalk(args, dir / "out.txt");
    ASSERT_GT(pid, 0);
    // The store is opened after the handlers are in place: once it is there the signal is
    // the game's to handle, however slowly a loaded machine got the process going.
    for (int i = 0; i < 2000 && !fs::exists(dir / "data" / "preferences.sqlite"); ++i) usleep(10000);
    // A little more time, so that the signal meets the run further along than the moment the file
    // appeared.
    usleep(100000);
    kill(pid, signal);
    // A signal left to its default action would kill the process and give -1, so 0 shows that it
    // was handled.
    EXPECT_EQ(waitFor(pid, 20), 0) << strsignal(signal) << ": " << read(dir / "out.txt");
    EXPECT_NE(read(dir / "out.txt").find("stopped by a signal"), std::string::npos) << strsignal(signal);
    EXPECT_TRUE(fs::exists(dir / "data" / "preferences.sqlite")) << strsignal(signal);
  }
}

}  // namespace

// The headless run's last line counts the content errors of every file loaded, a level's
// included, not only the boot scene's.
TEST_F(Program, TheHeadlessSummaryCountsALevelsContentErrors) {
  // Works on a copy, so the damage done to the level below never touches the real content.
  fs::copy(KW_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
  const fs::path level = dir / "content" / "Maps" / "Map0.json";
  std::string text = read(level);
  const std::string root = R"({"name": "Map0", "components": [)";
  // The text must match to the space. Without a match, find gives npos and the replace below would
  // throw.
  ASSERT_NE(text.find(root), std::string::npos);
  // Puts the unknown component first in the array. The comma after it keeps the JSON valid as long
  // as the array already holds a component.
  text.replace(text.find(root), root.size(), root + R"({"type": "NoSuchComponent"}, )");
  std::ofstream(level, std::ios::trunc) << text;
  RunResult r = runKnitwalk("--headless --frames 5 --content " + (dir / "content").string() + " --data-dir " +
                            (dir / "data").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("content: Maps/Map0: Game/Map0: unknown component type \"NoSuchComponent\""),
            std::string::npos)
      << r.output;
  // The leading comma and space keep 11 or 21 from matching. The exact 1 also requires that the
  // rest of the loaded content has no errors of its own.
  EXPECT_NE(r.output.find(", 1 content errors,"), std::string::npos) << r.output;
}
