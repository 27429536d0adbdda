// The real program against the reference server, played with fingers: the first menu tap
// only arms interstitials, a later one shows an ad that freezes the game, its close button
// resumes it, and the session posted at the background counts the show and the click.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GameTestScene.h"
#include "platform/Json.h"
#include "platform/ui/RectTransform.h"

namespace {

namespace fs = std::filesystem;

/// knitwalk-server on a free port, stopped when this goes.
class ServerProcess {
 public:
  // Starts the server and waits for its first line of output, which carries the port the system
  // picked. If anything goes wrong base() stays empty, and the test checks for that.
  explicit ServerProcess(const fs::path& db) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(KW_SERVER_EXE, KW_SERVER_EXE, "--port", "0", "--db", db.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* in = ::fdopen(out[0], "r");
    char line[256] = {};
    // Blocks until the server has bound its port. The parent closed its own write end above, so a
    // server that exits early gives end of file here instead of an endless wait.
    if (in && std::fgets(line, sizeof line, in)) {
      const std::string l = line;
      const std::string prefix = "listening on ";
      if (l.rfind(prefix, 0) == 0) base_ = l.substr(prefix.size(), l.find_last_not_of("\r\n") + 1 - prefix.size());
    }
    if (in) std::fclose(in);
  }
  ~ServerProcess() {
    // Needed because kill() with -1 or 0 would signal a whole set of processes, not one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& base() const { return base_; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

// What one run of the game leaves behind: its exit status and the state it dumped at the end.
struct ProgramRun {
  kw::JsonDocument dump;
  int status = -1;
  double timeScale() const { return dump.root().get("timeScale").asNumber(); }
  // `name` must equal the full scene path. An object that is not in the dump counts as inactive.
  bool activeInScene(const std::string& name) const {
    kw::JsonView scene = dump.root().get("scene");
    for (size_t i = 0; i < scene.size(); ++i)
      if (scene[i].get("path").asString() == name) return scene[i].get("active").asBool();
    return false;
  }
};

// Runs the game once, headless, with `actions` as the inside of a JSON array. Saved data goes to
// dir/data and outlives the call, so a caller that wants a fresh install removes that directory
// first.
ProgramRun play(const fs::path& dir, const fs::path& config, const std::string& actions) {
  const fs::path scenario = dir / "scenario.json", dumpFile = dir / "dump.json";
  std::ofstream(scenario) << R"({"actions": [)" << actions << "]}";
  // Otherwise a run that died before dumping would be judged by the dump of the run before.
  fs::remove(dumpFile);
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --data-dir " + (dir / "data").string() +
                          " --config " + config.string() + " --scenario " + scenario.string() + " --dump-state " +
                          dumpFile.string() + " > " + (dir / "out.txt").string() + " 2>&1";
  ProgramRun r;
  // This is the shell's wait status, so 0 means a normal exit with code 0.
  r.status = std::system(cmd.c_str());
  std::ifstream in(dumpFile);
  std::stringstream text;
  text << in.rdbuf();
  r.dump = kw::JsonDocument::parse(text.str());
  return r;
}

/// Screen centre of a laid-out element, in the scenario's pixels (origin bottom left).
glm::vec2 centre(gametest::GameScene& s, const std::string& path) {
  // An element that cannot be found gives (-1, -1), which the test catches by requiring positive
  // coordinates.
  auto* rect = s.component<kw::RectTransform>(path);
  return rect ? rect->screenRect().center() : glm::vec2(-1.0f);
}

// The text ends in a comma so that taps can be joined with +; the caller has to add a last action
// without one. The finger stays down for 0.05 s.
std::string tap(double at, glm::vec2 p) {
  const std::string xy = R"("x": )" + std::to_string(p.x) + R"(, "y": )" + std::to_string(p.y);
  return R"({"at": )" + std::to_string(at) + R"(, "do": "finger_down", )" + xy + R"(}, {"do": "wait", "seconds": 0.05},
           {"do": "finger_up"}, )";
}

// Reads the server's database directly, oldest session first, while the server may still be
// running. A failure to open or query gives an empty list.
std::vector<std::string> sessionBodies(const fs::path& db) {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT body FROM sessions ORDER BY received_at", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

}  // namespace

TEST(AdsEndToEnd, InterstitialThroughTheServerWithFingers) {
  // Where the buttons are on the headless screen, from the same content.
  glm::vec2 playAt, back, card, close;
  {
    // The scene is built inside the test process only to measure it; the runs below are separate
    // processes that get the coordinates as finger positions.
    gametest::GameScene s;
    s.load();
    s.frames(2);
    playAt = centre(s, "Game/MenuHome/bPlay");
    ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
    s.frames(1);
    back = centre(s, "Game/MenuGame/bBack");
    auto tmpl = s.engine->resources().load<kw::Template>("UI/AdFullscreen");
    ASSERT_NE(tmpl, nullptr);
    kw::GameObject* ad = kw::instantiate(s.engine->scene(), s.engine->resources(), *tmpl).root;
    // The close button is hidden until an ad's countdown is over, so it is switched on here and
    // given a frame to be laid out before it is measured.
    ad->transform().find("Close")->gameObject().setActive(true);
    s.frames(1);
    card = centre(s, "AdFullscreen/Card");
    close = centre(s, "AdFullscreen/Close");
  }
  ASSERT_GT(playAt.x, 0.0f);
  ASSERT_GT(close.x, 0.0f);

  const fs::path dir = gametest::tempPath("ads-e2e");
  fs::remove_all(dir);
  fs::create_directories(dir);
  ServerProcess server(dir / "server.sqlite");
  ASSERT_FALSE(server.base().empty()) << "the reference server did not start";
  const fs::path config = dir / "config.json";
  // The address ends in "/v" because the game adds the version number and the rest of the path.
  // The interval of 2 s is over well before the second menu tap at 4.0 s.
  std::ofstream(config) << R"({"ServerDevMode": true, "ServerDevUrl": ")" << server.base()
                        << R"(/v", "gameQvId": "knitwalk", "AndroidInterstitial": "inter-e2e",
                               "InterstitialInterval": 2})";

  // The tap on play at 1.0 s arms interstitials, the one on back at 4.0 s shows the ad, and the
  // one at 4.5 s lands on the ad's card and counts as a click.
  const std::string start = tap(1.0, playAt) + tap(4.0, back) + tap(4.5, card);
  // Quit while the ad is on screen: the game is frozen behind it.
  ProgramRun during = play(dir, config, start + R"({"at": 5.0, "do": "quit"})");
  ASSERT_EQ(during.status, 0);
  ASSERT_TRUE(during.dump.ok()) << during.dump.error();
  EXPECT_EQ(during.timeScale(), 0.0);
  EXPECT_TRUE(during.activeInScene("AdFullscreen"));

  // Play it again to the close button, then go to the background: the session goes up.
  fs::remove_all(dir / "data");
  // The close button is tapped at 10.0 s, about six seconds after the ad appears, to leave time
  // for its countdown. The pause at 11.0 s sends the session, and the game runs on until 12.5 s.
  ProgramRun after =
      play(dir, config, start + tap(10.0, close) + R"({"at": 11.0, "do": "pause"}, {"at": 12.0, "do": "resume"},
                                                  {"at": 12.5, "do": "quit"})");
  ASSERT_EQ(after.status, 0);
  ASSERT_TRUE(after.dump.ok());
  EXPECT_EQ(after.timeScale(), 1.0);
  EXPECT_FALSE(after.activeInScene("AdFullscreen"));
  const std::vector<std::string> sessions = sessionBodies(dir / "server.sqlite");
  // Both runs use the same server, so several sessions may be stored. One of them must hold
  // exactly one show and one click.
  bool counted = false;
  for (const std::string& body : sessions) {
    kw::JsonDocument doc = kw::JsonDocument::parse(body);
    kw::JsonView events = doc.root().get("session").get("events");
    if (events.get("interstitial_show").asInt() == 1 && events.get("interstitial_click").asInt() == 1) counted = true;
  }
  EXPECT_TRUE(counted) << sessions.size() << " sessions stored; first: " << (sessions.empty() ? "" : sessions[0]);
}
