// Session analytics on the real scene against a scripted server: what one session record
// holds after the game's own win and lose, an unfinished game, ad events, frame rates; and
// the queue that keeps every session the server did not take, across launches.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "GameTestScene.h"
#include "HostileServer.h"
#include "StubServer.h"
#include "core/Game.h"
#include "platform/Json.h"
#include "platform/net/HttpClient.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel;
using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;
using nettest::StubServer;

namespace {

namespace fs = std::filesystem;

// Each test starts the game, lets it play, and pauses the engine, which closes the current session
// and posts it to a server in the test process. Resuming opens a new session, and destroying the
// scene quits the game, which closes the last one. What the server received is parsed back from
// its request list, while the queue count shows what is still owed. Tests spanning several
// launches hand the same data directory to each, and the inner braces decide when one launch ends
// and the next begins.
kw::EngineSettings settingsFor(const std::string& serverBase, const fs::path& dataDir = {}) {
  kw::EngineSettings s;
  // The address written here ends in /v, while the requests looked for later begin with /v6/, so
  // the rest of the path, from the 6 on, comes from the code under test.
  s.configFile = gametest::writeFile("analytics-config.json",
                                     R"({"ServerDevMode": true, "ServerDevUrl": ")" + serverBase + R"(/v"})");
  s.dataDir = dataDir;
  return s;
}

// One run of the game, from load to quit. The two frames run by the constructor count in the frame
// total that a later test checks.
struct Launch : GameScene {
  explicit Launch(const std::string& serverBase, const fs::path& dataDir = {})
      : GameScene(settingsFor(serverBase, dataDir)) {
    load();
    frames(2);
  }
  Game* game() { return component<Game>("Game"); }
  AnalyticsManager* analytics() { return QVManager::instance->analyticsManager.get(); }
  void settle() { engine->system<kw::HttpClient>()->drain(10.0); }
  // Starts a game from the home menu and runs 30 frames, half a second at 60 frames a second. The
  // ASSERT needs a void function and, when it fails, leaves only this one, not the calling test.
  void play() {
    ASSERT_TRUE(press("Game/MenuHome/bPlay"));
    frames(30);
  }
  // Pausing comes first because it is what closes the session and starts the upload; settling then
  // lets the reply be handled before a test looks at the queue.
  void background() {
    engine->setPaused(true);
    settle();
  }
};

// The session uploads the server received, parsed.
std::vector<kw::JsonDocument> uploads(StubServer& server) {
  // The list is rebuilt from everything the server has received so far, so counts from a second
  // call include those of the first.
  std::vector<kw::JsonDocument> out;
  for (const auto& r : server.requests())
    if (r.head.rfind("POST /v6/analytics/session HTTP/1.1", 0) == 0) out.push_back(kw::JsonDocument::parse(r.body));
  return out;
}

// Clears what an earlier run or an earlier case of the same name left, since a leftover queue
// would be uploaded too and upset the counts. A directory that does not exist is no error, and
// none is created here.
fs::path freshDir(const std::string& name) {
  fs::path d = gametest::tempPath(name);
  fs::remove_all(d);
  return d;
}

}  // namespace

TEST(Analytics, AWonAndALostGameMakeOneSessionInWireOrder) {
  StubServer server;
  Launch s(server.base());
  s.play();
  s.game()->Win();
  s.frames(2);
  // Going on through the win menu is what brings the second game to level 2, checked below.
  ASSERT_TRUE(s.press("Game/MenuWin/bNext"));
  s.frames(3);
  s.play();
  s.game()->Lose();
  s.frames(2);
  s.background();

  auto sent = uploads(server);
  ASSERT_EQ(sent.size(), 1u);
  const nettest::StubRequest req = server.requests()[0];
  EXPECT_NE(req.head.find("Content-Type: application/json"), std::string::npos);
  kw::JsonView app = sent[0].root();
  // Comparing whole vectors fixes the order of the keys as well as their names, and fails on an
  // extra key.
  EXPECT_EQ(app.keys(),
            (std::vector<std::string>{"device_key", "device_platform", "device_advertising_id", "device_model",
                                      "device_os_version", "device_memory_size", "device_processor_count",
                                      "device_processor_frequency", "device_processor_type", "game_key", "game_version",
                                      "game_ab_testing", "sdk_version", "session"}));
  EXPECT_EQ(app.get("device_platform").asInt(), 2);
  EXPECT_EQ(app.get("device_key").asString(), s.engine->app().deviceUniqueIdentifier);
  EXPECT_EQ(app.get("device_advertising_id").asString().size(), 32u);  // arrived after start
  EXPECT_TRUE(app.get("game_key").isNull());                           // unset in the content
  EXPECT_EQ(app.get("sdk_version").asString(), "1.34.0");
  kw::JsonView session = app.get("session");
  EXPECT_EQ(session.keys(), (std::vector<std::string>{"key",
                                                      "is_first",
                                                      "is_consent_flow_shown",
                                                      "consent_flow_status",
                                                      "nb_start",
                                                      "nb_win",
                                                      "nb_lose",
                                                      "playtime",
                                                      "time_load",
                                                      "time_no_ads",
                                                      "time_ads",
                                                      "fps",
                                                      "fps_no_ads",
                                                      "fps_ads",
                                                      "app_tracking_status",
                                                      "push_notif_status",
                                                      "tenjin",
                                                      "bundleID",
                                                      "mmp",
                                                      "mediation",
                                                      "installerName",
                                                      "events",
                                                      "games",
                                                      "inApps",
                                                      "ads_interstitial",
                                                      "ads_rewarded",
                                                      "ads_banner"}));
  EXPECT_EQ(session.get("key").asString().size(), 36u);
  EXPECT_TRUE(session.get("is_first").asBool());
  // This counts games still running when the session closed, not games begun: two were begun here,
  // both ended, so it is 0 beside one win and one loss.
  EXPECT_EQ(session.get("nb_start").asInt(), 0);
  EXPECT_EQ(session.get("nb_win").asInt(), 1);
  EXPECT_EQ(session.get("nb_lose").asInt(), 1);
  EXPECT_EQ(session.get("mediation").asString(), "APPLOVIN");
  EXPECT_EQ(session.get("fps").asInt(), 60);
  kw::JsonView games = session.get("games");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].get("status").asString(), "WIN");
  EXPECT_EQ(games[1].get("status").asString(), "LOSE");
  EXPECT_EQ(games[0].get("level").asInt(), 1);
  EXPECT_EQ(games[1].get("level").asInt(), 2);
  EXPECT_EQ(games[0].get("playtime").asInt(), 500);  // 30 frames of 1/60 s
  // An empty list must still be written as an array, so its type is checked as well as its size.
  EXPECT_EQ(session.get("inApps").size(), 0u);
  EXPECT_TRUE(session.get("inApps").isArray());
  EXPECT_EQ(s.analytics()->QueuedCount(), 0u) << "the 200 reply clears the queue";
}

TEST(Analytics, AGameLeftRunningKeepsStartAndItsEndAfterResumeChangesNothing) {
  StubServer server;
  Launch s(server.base());
  s.play();
  s.background();
  s.engine->setPaused(false);
  s.frames(10);
  // This ends a game that belongs to the session already sent. The session opened by the resume
  // never saw it start, so it records neither a win nor a game.
  s.game()->Win();
  s.frames(2);
  s.background();

  auto sent = uploads(server);
  ASSERT_EQ(sent.size(), 2u);
  kw::JsonView first = sent[0].root().get("session");
  EXPECT_EQ(first.get("nb_start").asInt(), 1);
  ASSERT_EQ(first.get("games").size(), 1u);
  EXPECT_EQ(first.get("games")[0].get("status").asString(), "START");
  EXPECT_EQ(first.get("games")[0].get("playtime").asInt(), 500);
  kw::JsonView second = sent[1].root().get("session");
  EXPECT_NE(second.get("key").asString(), first.get("key").asString());
  EXPECT_EQ(second.get("nb_win").asInt(), 0);
  EXPECT_EQ(second.get("games").size(), 0u);
}

TEST(Analytics, AdEventsCustomEventsAndFrameRates) {
  StubServer server;
  kw::EngineSettings settings = settingsFor(server.base());
  // The plain scene is used instead of Launch so that the test sets the number of frames before
  // the first pause itself: five.
  GameScene s(settings);
  s.load();
  s.frames(5);  // still inside the load-time frames
  AnalyticsManager* a = QVManager::instance->analyticsManager.get();
  a->InterstitialShow();
  a->InterstitialShow();
  a->InterstitialClick();
  // Index 3 is recorded with its amount, 5. Indices 16 and -1 are out of range and must leave no
  // entry, which the exact text compared below would show.
  a->AddCustomEvent(3, 5);
  a->AddCustomEvent(16, 1);
  a->AddCustomEvent(-1, 1);
  s.engine->setPaused(true);
  s.engine->system<kw::HttpClient>()->drain(10.0);
  s.engine->setPaused(false);
  s.frames(120);
  s.engine->setPaused(true);
  s.engine->system<kw::HttpClient>()->drain(10.0);

  auto sent = uploads(server);
  ASSERT_EQ(sent.size(), 2u);
  kw::JsonView early = sent[0].root().get("session");
  EXPECT_EQ(early.get("events").dump(), R"({"custom_event_3":5,"interstitial_click":1,"interstitial_show":2})");
  // No frame has been measured yet, so each rate must come out as a plain 0.
  for (const char* rate : {"fps", "fps_ads", "fps_no_ads"}) EXPECT_EQ(early.get(rate).asInt(), 0) << rate;
  kw::JsonView later = sent[1].root().get("session");
  // Event counts belong to one session: those sent before the pause must not appear again.
  EXPECT_EQ(later.get("events").dump(), "{}");
  EXPECT_EQ(later.get("fps").asInt(), 60);
  EXPECT_EQ(later.get("fps_no_ads").asInt(), 60);
  EXPECT_EQ(later.get("fps_ads").asInt(), 0);
  // Five of the 120 frames still fall in the load-time part and are left out, so 115 / 60 = 1.92
  // rounds to 2. Playtime leaves none out: 120 / 60 s is 2000 ms.
  EXPECT_EQ(later.get("time_no_ads").asInt(), 2);  // 115 frames: 1.92 s
  EXPECT_EQ(later.get("playtime").asInt(), 2000);
}

// A session the server did not take is kept on disk and reaches it at the next launch once
// it answers, also when the game was stopped with the upload still in flight.
TEST(Analytics, SessionsTheServerDidNotTakeArriveAtTheNextLaunch) {
  struct Case {
    const char* name;
    StubServer::Mode mode;
    // A 0 is not an HTTP status: it marks the case where the server is destroyed before the game
    // starts.
    int status;
  } cases[] = {
      {"answers 500", StubServer::Mode::Reply, 500},
      {"answers garbage", StubServer::Mode::Garbage, 200},
      {"answers after the run", StubServer::Mode::Hold, 200},
      {"is down", StubServer::Mode::Reply, 0},
  };
  for (const Case& c : cases) {
    const fs::path dir = freshDir("analytics-queue-case");
    std::string key;
    {
      // Held in an optional so that one case can destroy it early. In the others it outlives the
      // launch declared after it, so the quit still meets the bad server.
      std::optional<StubServer> bad(std::in_place);
      bad->reply(c.status ? c.status : 200, "{\"error\":\"no\"}");
      bad->setMode(c.mode);
      // Copied out first, because the launch needs the address even when the server is gone.
      std::string base = bad->base();
      if (!c.status) bad.reset();  // nothing listens there any more
      Launch s(base, dir);
      s.play();
      // Paused by hand rather than through background(), so that the frames run while the upload
      // is unanswered and the wait after them is short.
      s.engine->setPaused(true);
      s.frames(60);  // the frame loop goes on whatever the server does
      s.engine->system<kw::HttpClient>()->drain(0.5);
      EXPECT_EQ(s.analytics()->QueuedCount(), 1u) << c.name;
      EXPECT_EQ(s.engine->time().frameCount, 2u + 30u + 60u) << c.name;
      // Resuming opens a second session, so the quit has one of its own to add to the queue.
      s.engine->setPaused(false);
      s.engine->system<kw::HttpClient>()->quitGrace = 0.2;
      // Killed here: the quit's own session is queued too, nothing is delivered.
    }
    // A new server starts with an empty request list, so whatever it holds came from the second
    // launch.
    StubServer good;
    {
      Launch s(good.base(), dir);
      s.settle();
      auto sent = uploads(good);
      ASSERT_EQ(sent.size(), 2u) << c.name;
      int unfinished = 0;  // the two may arrive in either order
      for (const auto& doc : sent) unfinished += doc.root().get("session").get("nb_start").asInt();
      // Only the session closed by the pause holds the running game, so the sum is 1 + 0 in
      // whichever order they come.
      EXPECT_EQ(unfinished, 1) << c.name;
      EXPECT_EQ(s.analytics()->QueuedCount(), 0u) << c.name;
    }
    // Checked after the launch has quit: two from the queue plus the quit's own make three. A
    // queued session sent twice would make more.
    EXPECT_EQ(uploads(good).size(), 3u) << c.name << ": only this launch's own session is new";
  }
}

TEST(Analytics, TheQueueIsBoundedAndWithoutAServerNothingIsQueued) {
  const fs::path dir = freshDir("analytics-queue-bound");
  const size_t limit = AnalyticsManager::QUEUE_LIMIT;
  // The limit is a static shared by the whole process, so the old value is saved and put back once
  // this launch has quit.
  AnalyticsManager::QUEUE_LIMIT = 3;
  {
    int port;
    {
      StubServer gone;
      // The port was free a moment ago and its server is gone by the end of this block, so
      // connections to it find nobody listening.
      port = gone.port();
    }
    Launch s("http://127.0.0.1:" + std::to_string(port), dir);
    // Each round closes one session that cannot be delivered: five are made and the limit of 3
    // must hold.
    for (int i = 0; i < 5; ++i) {
      s.engine->setPaused(true);
      s.settle();
      s.engine->setPaused(false);
      s.frames(1);
    }
    EXPECT_EQ(s.analytics()->QueuedCount(), 3u);
  }
  AnalyticsManager::QUEUE_LIMIT = limit;
  {
    // No config file is set here, so the game has no server address to send to.
    kw::EngineSettings settings;
    settings.dataDir = freshDir("analytics-no-server");
    GameScene s(settings);
    s.load();
    s.frames(2);
    s.engine->setPaused(true);
    EXPECT_EQ(QVManager::instance->analyticsManager->QueuedCount(), 0u);
    // Either outcome is accepted: the queue directory was never made, or it exists and is empty.
    EXPECT_FALSE(fs::exists(settings.dataDir / "analytics-queue") &&
                 !fs::is_empty(settings.dataDir / "analytics-queue"));
  }
}

// Queued sessions against a server that never ends its replies and a captive portal that
// answers every request with a 200 page: they go a few at a time, none is taken as
// delivered, and the game server takes them all afterwards.
TEST(Analytics, HostileRepliesNeitherTakeTheQueueNorGetItAllAtOnce) {
  const fs::path dir = freshDir("analytics-queue-hostile");
  {
    int port;
    {
      StubServer gone;
      port = gone.port();
    }
    Launch s("http://127.0.0.1:" + std::to_string(port), dir);
    for (int i = 0; i < 6; ++i) {
      s.engine->setPaused(true);
      s.settle();
      s.engine->setPaused(false);
      s.frames(1);
    }
    EXPECT_EQ(s.analytics()->QueuedCount(), 6u);
    s.engine->system<kw::HttpClient>()->quitGrace = 0.0;
  }
  size_t queued = 7;  // and the quit's own session
  for (auto mode : {nettest::HostileServer::Mode::Endless, nettest::HostileServer::Mode::Portal}) {
    nettest::HostileServer hostile(mode);
    {
      Launch s(hostile.base(), dir);
      s.frames(30);
      s.settle();
      EXPECT_LE(hostile.mostAtOnce(), static_cast<int>(AnalyticsManager::UPLOADS_AT_ONCE));
      // Without this the checks around it would also pass if nothing had been sent at all.
      EXPECT_GE(hostile.requests(), 1);
      EXPECT_EQ(s.analytics()->QueuedCount(), queued) << "nothing taken for delivered";
      s.engine->system<kw::HttpClient>()->quitGrace = 0.0;
    }
    // Each hostile launch leaves its own last session behind when it quits, so the count goes from
    // 7 to 8 to 9.
    ++queued;
  }
  StubServer good;
  {
    Launch s(good.base(), dir);
    s.settle();
    // All nine must arrive, each once: six from the pauses and one from each of the three quits.
    EXPECT_EQ(uploads(good).size(), queued);
    EXPECT_EQ(s.analytics()->QueuedCount(), 0u);
  }
}
