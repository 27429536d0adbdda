// Recording a run (--record) and replaying it (--scenario): the replay ends in the same state
// dump, frame for frame. The windowed recording under real X input is
// scripts/record-replay-window.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ProgramRun.h"
#include "platform/Json.h"

namespace {

namespace fs = std::filesystem;

using testutil::RunResult;

RunResult run(const std::string& args, const std::string& env = "") {
  return testutil::runCommand(env + " " + std::string(KW_GAME_EXE) + " " + args);
}

std::string read(const fs::path& p) { return testutil::readFile(p); }

// Preferences the game stamps with the wall clock (the launch's time and day): by nature
// not the same in two runs.
const std::set<std::string> kWallClock = {"TIMESTAMP1", "QV_PLAYER_FIRST_DAY"};

// The dumps' differences, member by member; empty when they agree.
std::string differences(const std::string& a, const std::string& b) {
  auto da = kw::JsonDocument::parse(a), db = kw::JsonDocument::parse(b);
  if (!da.ok() || !db.ok()) return "unreadable dump";
  std::string out;
  for (const std::string& key : da.root().keys()) {
    kw::JsonView va = da.root().get(key), vb = db.root().get(key);
    if (key == "preferences") {
      for (const std::string& k : va.keys())
        if (!kWallClock.count(k) && va.get(k).dump() != vb.get(k).dump())
          out += "preferences." + k + ": " + va.get(k).dump() + " vs " + vb.get(k).dump() + "\n";
      if (va.size() != vb.size()) out += "preferences: other keys\n";
    } else if (va.dump() != vb.dump()) {
      out += key + " differs\n";
    }
  }
  if (da.root().size() != db.root().size()) out += "other members\n";
  return out;
}

class RecordReplay : public ::testing::Test {
 protected:
  void SetUp() override { dir = testutil::freshTestFolder("kw-record-"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) { return (dir / name).string(); }
  fs::path dir;
};

// A second launch (the store holds the first one's play) driven by every kind of action a
// recording carries: a press, a drag of the joystick that moves the character, pause and
// resume within one frame, the internet lost and back, a log line, the quit. Replayed
// without a data folder, on a seed of its own, it ends in the same dump, and leaves the
// default data folder alone.
TEST_F(RecordReplay, AHeadlessRunReplaysToTheSameDump) {
  std::ofstream(path("play.json")) << R"({ "actions": [
      { "at": 0.5, "do": "press", "path": "Game/MenuHome/bPlay" },
      { "at": 1.5, "do": "finger_down", "x": 624, "y": 600 },
      { "do": "wait", "seconds": 0.3 },
      { "do": "finger_move", "x": 624.25, "y": 1100.5 },
      { "do": "wait", "seconds": 1.5 },
      { "do": "finger_move", "x": 300, "y": 1000 },
      { "do": "wait", "seconds": 1.0 },
      { "do": "finger_up" },
      { "do": "pause" }, { "do": "resume" },
      { "do": "internet", "reachable": false },
      { "do": "wait", "seconds": 0.5 },
      { "do": "internet", "reachable": true },
      { "do": "log", "text": "half way" },
      { "at": 6.0, "do": "quit" } ] })";
  const std::string data = " --data-dir " + path("data");
  ASSERT_EQ(run("--headless --frames 30" + data).status, 0);
  RunResult rec = run("--headless" + data + " --scenario " + path("play.json") + " --record " + path("rec.json") +
                      " --dump-state " + path("recorded.json"));
  ASSERT_EQ(rec.status, 0) << rec.output;
  EXPECT_NE(rec.output.find("recorded 360 frames"), std::string::npos) << rec.output;
  const std::string recording = read(dir / "rec.json");
  for (const char* kind : {"\"press\"", "\"finger_move\"", "\"pause\"", "\"resume\"", "\"internet\"", "\"log\"",
                           "\"quit\"", "\"QV_PLAYER_LAUNCH_COUNT\":1", "\"seed\":"})
    EXPECT_NE(recording.find(kind), std::string::npos) << kind;

  fs::create_directories(dir / "home");
  RunResult replay = run("--headless --scenario " + path("rec.json") + " --dump-state " + path("replayed.json"),
                         "XDG_DATA_HOME=" + path("home"));
  ASSERT_EQ(replay.status, 0) << replay.output;
  EXPECT_EQ(replay.output.find("[warning] scenario"), std::string::npos) << replay.output;
  EXPECT_EQ(differences(read(dir / "recorded.json"), read(dir / "replayed.json")), "");
  EXPECT_TRUE(fs::is_empty(dir / "home")) << "the replay played on a folder of its own";

  // The drag moved the character: the dumps agree on a play, not on a still scene.
  auto dump = kw::JsonDocument::parse(read(dir / "replayed.json"));
  ASSERT_TRUE(dump.ok());
  bool moved = false;
  for (size_t i = 0; i < dump.root().get("scene").size(); ++i)
    if (kw::JsonView o = dump.root().get("scene")[i]; o.get("path").asString() == "Player/Character")
      moved = o.get("position")[0].asNumber() != 0 || o.get("position")[2].asNumber() < -7;
  EXPECT_TRUE(moved);
  EXPECT_NE(replay.output.find("half way"), std::string::npos);

  // Other content is named, and the replay still plays.
  fs::copy(KW_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
  std::ofstream(dir / "content" / "extra.txt") << "changed";
  RunResult other = run("--headless --content " + path("content") + " --scenario " + path("rec.json"));
  EXPECT_EQ(other.status, 0) << other.output;
  EXPECT_NE(other.output.find("the content differs from the recording's"), std::string::npos) << other.output;
}

TEST_F(RecordReplay, BadRecordingsNameWhatIsWrong) {
  struct Case {
    const char* scenario;
    const char* says;
  };
  const Case cases[] = {
      {R"({ "start": { "seed": -1 }, "actions": [] })", "start: \"seed\" must be a whole number"},
      {R"({ "start": { "screen": [0, 100] }, "actions": [] })", "start: \"screen\" must be [width, height]"},
      {R"({ "start": { "preferences": { "A": [1] } }, "actions": [] })", "preference \"A\" must be"},
      {R"({ "start": { "options": { "config": 3 } }, "actions": [] })", "option \"config\" is unknown"},
      {R"({ "start": { "device": { "id": 3 } }, "actions": [] })", "device \"id\" is unknown or not a string"},
      {R"({ "dt": [0.016, "x"], "actions": [] })", "dt 1: a frame's seconds"},
      {R"({ "dt": [[0.016, 0]], "actions": [] })", "dt 0: a frame's seconds"},
      {R"({ "actions": [ { "frame": -1, "do": "quit" } ] })", "action 0: \"frame\" must be a whole number"},
      {R"({ "actions": [ { "do": "screen", "width": 10 } ] })", "screen needs \"width\" and \"height\""},
  };
  for (const Case& c : cases) {
    std::ofstream(path("s.json"), std::ios::trunc) << c.scenario;
    RunResult r = run("--headless --data-dir " + path("data") + " --scenario " + path("s.json"));
    EXPECT_EQ(r.status, 2) << c.scenario << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.scenario << ": " << r.output;
  }
  RunResult r = run("--headless --frames 1 --record " + path("no/such/folder/r.json"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("--record: cannot write"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The development build's report button (top left), tapped in a headless recorded run: the
// report holds the run as a scenario that replays to the scene the report's dump shows, the
// log and the dump, and the overlay says where it went.
TEST_F(RecordReplay, TheReportButtonWritesAReplayableReport) {
  std::ofstream(path("tap.json")) << R"({ "actions": [
      { "at": 0.5, "do": "press", "path": "Game/MenuHome/bPlay" },
      { "at": 1.0, "do": "finger_down", "x": 624, "y": 600 },
      { "do": "wait", "seconds": 0.2 },
      { "do": "finger_move", "x": 624, "y": 1000 },
      { "do": "wait", "seconds": 1.0 },
      { "do": "finger_up" },
      { "do": "finger_down", "x": 40, "y": 2650 },
      { "do": "wait", "seconds": 0.1 },
      { "do": "finger_up" },
      { "at": 4.0, "do": "quit" } ] })";
  RunResult r = run("--headless --dev-build --data-dir " + path("data") + " --scenario " + path("tap.json") +
                    " --record " + path("rec.json") + " --dump-state " + path("dump.json"));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::is_directory(dir / "data" / "reports")) << r.output;
  std::vector<fs::path> reports;
  for (const auto& e : fs::directory_iterator(dir / "data" / "reports")) reports.push_back(e.path());
  ASSERT_EQ(reports.size(), 1u);
  const fs::path report = reports[0];
  for (const char* file : {"scenario.json", "state.json", "log.txt"})
    EXPECT_TRUE(fs::is_regular_file(report / file)) << file;
  EXPECT_NE(read(report / "log.txt").find("[info] [ZezoDuvuz] QVManager : Initialize !"), std::string::npos);
  EXPECT_NE(read(report / "scenario.json").find("the last 60 s start at frame 0"), std::string::npos);
  EXPECT_NE(read(dir / "dump.json").find("Bug report written to " + report.string()), std::string::npos);
  EXPECT_NE(r.output.find("bug report written to " + report.string()), std::string::npos) << r.output;

  RunResult replay =
      run("--headless --scenario " + (report / "scenario.json").string() + " --dump-state " + path("replay.json"));
  ASSERT_EQ(replay.status, 0) << replay.output;
  auto reported = kw::JsonDocument::parse(read(report / "state.json"));
  auto replayed = kw::JsonDocument::parse(read(dir / "replay.json"));
  ASSERT_TRUE(reported.ok() && replayed.ok());
  // The report is written at the end of its frame, which the dump's count does not hold yet.
  EXPECT_EQ(reported.root().get("frames").asInt() + 1, replayed.root().get("frames").asInt());
  for (const char* member : {"scene", "player"})
    EXPECT_EQ(reported.root().get(member).dump(), replayed.root().get(member).dump()) << member;
}

}  // namespace
