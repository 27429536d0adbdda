// The game against the reference server, both real: sessions played through the game's own
// state machine and the program's launches reach the store as the game sent them, and the
// sessions of a launch without the server arrive at the next launch once it is back. Then
// the server's page in a real browser.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameTestScene.h"
#include "ServerProcess.h"
#include "StubServer.h"
#include "core/Game.h"
#include "platform/Json.h"
#include "platform/net/HttpClient.h"
#include "sdk/AnalyticsManager.h"

using servertest::request;
using servertest::ServerProcess;

namespace {

namespace fs = std::filesystem;

// An existing folder is emptied first, so a store, queue or saved data left by an earlier run
// cannot change the counts. The same name gives the same folder, which lets a loop start each case
// from nothing.
fs::path freshDir(const std::string& name) {
  fs::path d = gametest::tempPath(name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One row of the sessions table together with its games. A session that had no games leaves
// `games` empty, and the tests use that to tell the session ended by the quit.
struct StoredSession {
  bool isFirst = false;
  int nbStart = 0, nbWin = 0, nbLose = 0;
  std::string games;  ///< statuses in order, comma-separated
  std::string body;
};

// The server's store, read directly, oldest first.
std::vector<StoredSession> readStore(const fs::path& db) {
  std::vector<StoredSession> out;
  sqlite3* h = nullptr;
  // Read-only without the create flag, so a missing store is an error and not a new empty file.
  // SQLite can hand out a handle even when opening fails, hence the close. The caller then sees no
  // sessions and its size check fails.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return out;
  }
  sqlite3_stmt* q = nullptr;
  // The inner select sorts the games by position before group_concat joins them, so the statuses
  // come out in the order played. Ordering by rowid puts the sessions in the order they were
  // inserted.
  sqlite3_prepare_v2(h,
                     "SELECT s.is_first, s.nb_start, s.nb_win, s.nb_lose, s.body,"
                     " (SELECT group_concat(status, ',') FROM (SELECT status FROM games g"
                     "   WHERE g.session_key = s.key ORDER BY position))"
                     " FROM sessions s ORDER BY s.rowid",
                     -1, &q, nullptr);
  while (sqlite3_step(q) == SQLITE_ROW) {
    StoredSession s;
    s.isFirst = sqlite3_column_int(q, 0) != 0;
    s.nbStart = sqlite3_column_int(q, 1);
    s.nbWin = sqlite3_column_int(q, 2);
    s.nbLose = sqlite3_column_int(q, 3);
    s.body = reinterpret_cast<const char*>(sqlite3_column_text(q, 4));
    // Over no rows group_concat gives NULL, not an empty text. Building a string from that null
    // pointer would be undefined, so `games` keeps its empty default.
    if (const unsigned char* g = sqlite3_column_text(q, 5)) s.games = reinterpret_cast<const char*>(g);
    out.push_back(s);
  }
  sqlite3_finalize(q);
  sqlite3_close(h);
  return out;
}

// The server picks a free port at each start, so the config can only be built once the server is
// running, and again for every new one.
std::string configFor(const ServerProcess& server) {
  return R"({"ServerDevMode": true, "ServerDevUrl": ")" + server.base() + R"(/v"})";
}

// One launch of the program, headless, with the scenario: play, background, back, quit.
// Paths are our own temporary folders (no quotes or spaces), so the command line is safe.
kw::JsonDocument launch(const fs::path& dir, const std::string& config) {
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before the program starts. The data folder is not cleared here: the queue and the
  // first-launch state must carry over from one launch to the next in the same folder.
  std::ofstream(dir / "config.json") << config;
  std::ofstream(dir / "scenario.json") << R"({"actions": [
    {"at": 0.5, "do": "press", "path": "Game/MenuHome/bPlay"},
    {"at": 1.5, "do": "pause"}, {"at": 2.0, "do": "resume"}, {"at": 3.0, "do": "quit"}]})";
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --data-dir " + (dir / "data").string() +
                          " --config " + (dir / "config.json").string() + " --scenario " +
                          (dir / "scenario.json").string() + " --dump-state " + (dir / "dump.json").string() + " > " +
                          (dir / "out.txt").string() + " 2>&1";
  // An EXPECT, because gtest's ASSERT macros return void and cannot stand in a function with a
  // result. A failed run therefore still goes on to parse whatever dump there is, and callers that
  // need it check ok().
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "dump.json");
  std::stringstream text;
  text << in.rdbuf();
  return kw::JsonDocument::parse(text.str());
}

// Counts the sessions waiting on disk. With the error code a missing folder gives an empty
// iteration instead of an exception, so a launch that never queued anything counts as 0.
size_t queued(const fs::path& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir / "data" / "analytics-queue", ec))
    if (e.path().extension() == ".json") ++n;
  return n;
}

}  // namespace

// Wins one game, loses one and leaves a third running, all in one session, then checks both the
// stored columns and the order of the keys in the body as received.
TEST(ServerEndToEnd, WonAndLostGamesReachTheStoreInWireOrder) {
  const fs::path db = freshDir("e2e-flow") / "store.sqlite";
  ServerProcess server(db);
  ASSERT_TRUE(server.ok());
  {
    kw::EngineSettings settings;
    settings.configFile = gametest::writeFile("e2e-flow.json", configFor(server));
    gametest::GameScene s(settings);
    s.load();
    s.frames(2);
    auto* game = s.component<Quorvel::Game>("Game");
    ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
    s.frames(20);
    game->Win();
    s.frames(2);
    ASSERT_TRUE(s.press("Game/MenuWin/bNext"));
    s.frames(3);
    ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
    s.frames(20);
    game->Lose();
    s.frames(2);
    ASSERT_TRUE(s.press("Game/MenuLose/bRetry"));
    s.frames(3);
    // This game is never finished, so it is the one stored as START and counted in nb_start.
    ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
    // Going to the background ends the session and sends it. The drain then gives the request up
    // to 10 seconds to finish before the scene is torn down at the end of the block.
    s.engine->setPaused(true);
    s.engine->system<kw::HttpClient>()->drain(10.0);
  }
  const auto stored = readStore(db);
  ASSERT_EQ(stored.size(), 1u) << "the quit after the background has no session to send";
  EXPECT_TRUE(stored[0].isFirst);
  EXPECT_EQ(stored[0].nbStart, 1);
  EXPECT_EQ(stored[0].nbWin, 1);
  EXPECT_EQ(stored[0].nbLose, 1);
  EXPECT_EQ(stored[0].games, "WIN,LOSE,START");
  kw::JsonDocument body = kw::JsonDocument::parse(stored[0].body);
  // The parsed keys are compared by position: `session` closes the body, and inside it `key` comes
  // first and `ads_banner` last.
  EXPECT_EQ(body.root().keys().back(), "session");
  EXPECT_EQ(body.root().get("session").keys().front(), "key");
  EXPECT_EQ(body.root().get("session").keys().back(), "ads_banner");
}

// One data folder and one store run through all the launches, so the counts add up: 2 launches of
// 2 sessions give 4, the launch without a server leaves 2 queued, and the last one delivers those
// and its own 2, making 8.
TEST(ServerEndToEnd, LaunchesReachTheStoreAndALaunchWithoutTheServerArrivesLater) {
  const fs::path dir = freshDir("e2e-launches");
  const fs::path db = dir / "store.sqlite";
  {
    ServerProcess server(db);
    ASSERT_TRUE(server.ok());
    launch(dir, configFor(server));
    launch(dir, configFor(server));
  }
  auto stored = readStore(db);
  // Each launch: the session ended by the background (one game left running) and the one
  // ended by the quit.
  ASSERT_EQ(stored.size(), 4u);
  // The first-launch mark belongs to the whole launch: both sessions of the first carry it,
  // neither of the second does. Sessions that swap places within a launch do not disturb this.
  const bool first[] = {true, true, false, false};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(stored[i].isFirst, first[i]) << i;
  // Sent at once, the two of a launch may arrive in either order.
  const StoredSession& background = stored[0].games.empty() ? stored[1] : stored[0];
  // Told apart by content, since the position is not fixed: the session without games is the one
  // ended by the quit.
  const StoredSession& quit = stored[0].games.empty() ? stored[0] : stored[1];
  EXPECT_EQ(background.nbStart, 1);
  EXPECT_EQ(background.games, "START");
  EXPECT_EQ(quit.games, "");
  EXPECT_EQ(queued(dir), 0u);

  // The server is down for a launch: the game plays on and keeps its sessions.
  std::string downBase;
  {
    nettest::StubServer gone;  // a port that nothing listens on any more
    downBase = gone.base();
  }
  kw::JsonDocument dump = launch(dir, R"({"ServerDevMode": true, "ServerDevUrl": ")" + downBase + R"(/v"})");
  ASSERT_TRUE(dump.ok());
  // The scenario quits at 3.0 s, which is 180 frames at 60 a second. Fewer would mean that the
  // failed sending cut the run short.
  EXPECT_EQ(dump.root().get("frames").asInt(), 180);
  EXPECT_EQ(queued(dir), 2u);

  // The same store is opened again, but on a new port, so the launch needs a config of its own.
  ServerProcess back(db);
  ASSERT_TRUE(back.ok());
  launch(dir, configFor(back));
  EXPECT_EQ(readStore(db).size(), 8u);
  EXPECT_EQ(queued(dir), 0u);
}

// A server that answers 500, garbage, or only after the program has quit: the run plays all
// its frames and its sessions reach the real server at the next launch.
TEST(ServerEndToEnd, SessionsASickServerDidNotTakeArriveAtTheNextLaunch) {
  struct Case {
    const char* name;
    nettest::StubServer::Mode mode;
    int status;
  } cases[] = {{"500", nettest::StubServer::Mode::Reply, 500},
               {"garbage", nettest::StubServer::Mode::Garbage, 200},
               {"slow", nettest::StubServer::Mode::Hold, 200}};
  for (const Case& c : cases) {
    const fs::path dir = freshDir("e2e-sick");
    {
      // The stub lives only for this block, so it is gone before the real server starts and takes
      // over the same data folder.
      nettest::StubServer sick;
      sick.reply(c.status, "{}");
      sick.setMode(c.mode);
      kw::JsonDocument dump = launch(dir, R"({"ServerDevMode": true, "ServerDevUrl": ")" + sick.base() + R"(/v"})");
      ASSERT_TRUE(dump.ok()) << c.name;
      EXPECT_EQ(dump.root().get("frames").asInt(), 180) << c.name;
      // Shows that the launch did reach the sick server. Otherwise the two queued sessions could
      // merely mean that nothing was ever sent.
      EXPECT_GE(sick.requests().size(), 1u) << c.name;
    }
    EXPECT_EQ(queued(dir), 2u) << c.name;
    ServerProcess server(dir / "store.sqlite");
    ASSERT_TRUE(server.ok());
    launch(dir, configFor(server));
    const auto stored = readStore(dir / "store.sqlite");
    EXPECT_EQ(stored.size(), 4u) << c.name;
    // The mark is kept with a queued session. The two from the sick launch arrive during the
    // second launch and still count as first, while the second launch's own two do not: 2 of 4.
    int firstLaunch = 0;
    for (const auto& st : stored) firstLaunch += st.isFirst;
    EXPECT_EQ(firstLaunch, 2) << c.name << ": the sick launch's two sessions";
    EXPECT_EQ(queued(dir), 0u) << c.name;
  }
}

TEST(ServerEndToEnd, ThePageInABrowserShowsTheTotalsAndRows) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = freshDir("e2e-browser");
  ServerProcess server(dir / "store.sqlite");
  ASSERT_TRUE(server.ok());
  // Three known sessions: 3 games won, 1 lost, playtimes 60, 95 and 240 s.
  struct Known {
    const char* key;
    std::vector<const char*> games;
    int playtime;
  } known[] = {{"7d1c1f5e-0000-4000-8000-000000000001", {"WIN", "LOSE"}, 60000},
               {"7d1c1f5e-0000-4000-8000-000000000002", {"WIN", "START"}, 95000},
               {"7d1c1f5e-0000-4000-8000-000000000003", {"WIN"}, 240000}};
  for (const Known& k : known) {
    // Built from the game's own upload types and serializer, so the page is tested on the format
    // the game sends.
    Quorvel::ZezoDuvuz::AnalyticsManager::AppData app;
    app.device_platform = 2;
    app.game_version = "0.1.0";
    app.game_ab_testing = "1-control";
    auto& s = app.session.emplace();
    s.key = k.key;
    s.playtime = k.playtime;
    // Levels count from 1 within each session, so the LOSE of the first session is level 2, the
    // row looked for at the end.
    int level = 1;
    for (const char* status : k.games) {
      Quorvel::ZezoDuvuz::AnalyticsManager::GameData g;
      g.level = level++;
      g.status = status;
      g.playtime = 30000;
      s.games.push_back(g);
      (std::string(status) == "WIN" ? s.nb_win : std::string(status) == "LOSE" ? s.nb_lose : s.nb_start) += 1;
    }
    ASSERT_EQ(request("POST", server.base() + "/v6/analytics/session", kw::toJson(app)).status, 200);
  }

  const fs::path dom = dir / "dom.html", shot = dir / "server-page.png";
  const std::string browser =
      "chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" + (dir / "profile").string() +
      " --window-size=1300,480";
  // The page's DOM after loading is what the checks read, so this run must succeed. The
  // screenshot's exit status is ignored; its file size is checked at the end instead.
  ASSERT_EQ(std::system((browser + " --dump-dom " + server.base() + "/ > " + dom.string() + " 2>/dev/null").c_str()),
            0);
  std::system((browser + " --screenshot=" + shot.string() + " " + server.base() + "/ > /dev/null 2>&1").c_str());
  std::ifstream in(dom);
  const std::string h((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(h.find("<dd id=\"total-sessions\">3</dd>"), std::string::npos) << h.substr(0, 600);
  EXPECT_NE(h.find("<dd id=\"total-won\">3</dd>"), std::string::npos);
  EXPECT_NE(h.find("<dd id=\"total-lost\">1</dd>"), std::string::npos);
  // The middle one of 60, 95 and 240 s. A mean would show about 131.7 s, so this tells the two
  // apart.
  EXPECT_NE(h.find("<dd id=\"median-playtime\">95.0 s</dd>"), std::string::npos);
  size_t rows = 0;
  for (size_t at = h.find("<tr class=\"session\">"); at != std::string::npos;
       at = h.find("<tr class=\"session\">", at + 1))
    ++rows;
  EXPECT_EQ(rows, 3u);
  for (const Known& k : known) EXPECT_NE(h.find(k.key), std::string::npos) << k.key;
  EXPECT_NE(h.find("level 2 LOSE 30.0 s"), std::string::npos);
  EXPECT_GT(fs::file_size(shot), 1000u) << "the screenshot was taken";
}
