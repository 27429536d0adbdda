// The SDK's requests to the game server on the real scene: the identified URL's exact
// text, one delivery per frame, null on failure, gated request logs, the address rules;
// and the A/B sample: even draws, trimmed names, the queries game code makes, forcing.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "GameTestScene.h"
#include "StubServer.h"
#include "platform/net/HttpClient.h"
#include "sdk/ABTestingManager.h"
#include "sdk/QVManager.h"
#include "sdk/RequestManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;
using nettest::StubServer;

namespace {

// The constructor loads the scene itself, so a body starts with the managers linked but with no
// frame run. Preferences written right after construction still precede the first sample draw,
// which waits for a query or the first frame.
struct Sdk : GameScene {
  explicit Sdk(const std::string& config, std::optional<bool> devBuild = {}) : GameScene(settings(config, devBuild)) {
    load();
  }
  // Static because it runs while the base class is being constructed, before any Sdk member
  // exists. An empty devBuild passes through unchanged and leaves the engine setting unset.
  static kw::EngineSettings settings(const std::string& config, std::optional<bool> devBuild) {
    kw::EngineSettings s;
    s.configFile = gametest::writeFile("requests-config.json", config);
    s.devBuild = devBuild;
    return s;
  }
  // These accessors chain through the single instance without null checks, so they need the scene
  // that the constructor has loaded.
  QVManager* qv() { return QVManager::instance.get(); }
  RequestManager* requests() { return qv()->requestManager.get(); }
  ABTestingManager* ab() { return qv()->abTestingManager.get(); }
  kw::HttpClient* http() { return engine->system<kw::HttpClient>(); }
};

// The address stops at "/v" because the SDK appends its number straight after it: a base B gives
// requests under B/v6/. Level 2 is the one at which the failure test expects request logs.
std::string devConfig(const StubServer& server, int activeLogs = 2) {
  return R"({"ServerDevMode": true, "ServerDevUrl": ")" + server.base() + R"(/v", "activeLogs": )" +
         std::to_string(activeLogs) + "}";
}

// Pumps the client until nothing is in flight, outside any frame.
void settle(kw::HttpClient& http) { http.drain(10.0); }

}  // namespace

// Each pair brings its own leading "&", which is why the query starts with "?&". In the game key,
// "&", "=", the space and "#" become %26, %3D, %20 and %23, and the two UTF-8 bytes of "é" become
// %C3%A9.
TEST(Requests, IdentifiedUrlHasTheQueryInItsOrderWithEscapedValues) {
  Sdk s(R"({"ServerUrl": "https://games.example.com/v", "gameQvId": "k&y=1 #é"})");
  RequestManager* r = s.requests();
  // Read from the engine and not written out, because the identifier belongs to the device the
  // test runs on.
  const std::string device = s.engine->app().deviceUniqueIdentifier;
  // Before the first frame the platform has not supplied the advertising identifier.
  EXPECT_EQ(r->GetUrl("ads/list", ""),
            "https://games.example.com/v6/ads/list?&game_key=k%26y%3D1%20%23%C3%A9&game_version=0.1.0"
            "&game_ab_testing=&device_platform=2&device_key=" +
                device + "&device_advertising_id=");
  // Once frames have run the identifier is filled in and also stored in the preferences. The
  // caller's extra text goes last and unescaped, so it must carry its own "&", as "&page=2" does.
  s.frames(2);
  const std::string adId = r->GetDeviceAdvertisingId();
  EXPECT_EQ(adId.size(), 32u);
  EXPECT_EQ(s.prefs().getString("ADVERTISING_ID1"), adId);
  EXPECT_TRUE(r->GetUrl("ads/list", "&page=2").ends_with("&device_advertising_id=" + adId + "&page=2"));
  EXPECT_EQ(RequestManager::GetUrlEmptyStatic("analytics/session", true),
            "https://games.example.com/v6/analytics/session");
}

// Letters, digits and "-._~" pass through, and other input is encoded byte by byte. The newline
// checks the padding: byte 10 must give %0A with two digits, not %A.
TEST(Requests, PlainValuesPassUnchangedAndOthersArePercentEncoded) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"Az09-._~", "Az09-._~"},
               {"1-control", "1-control"},
               {"a b&c=d#e?f/g+h%", "a%20b%26c%3Dd%23e%3Ff%2Fg%2Bh%25"},
               {"\xc3\xa9\n", "%C3%A9%0A"}};
  for (const Case& c : cases) EXPECT_EQ(RequestManager::Escape(c.in), c.out) << c.in;
}

// The number 6 is joined directly to the configured address, so one ending in "/api/" yields
// "/api/6/x" and a warning but stays usable. A plain http ServerUrl, or a rejected ServerDevUrl,
// leaves no server at all; the latter does not fall back to the local default.
TEST(Requests, DevelopmentAddressOnlyInDevModeAndProductionOnlyOverHttps) {
  struct Case {
    const char* config;
    const char* url;  ///< GetUrlEmpty("x"); "" when nothing may be sent
    const char* warning;
  } cases[] = {
      {R"({"ServerDevMode": true})", "http://127.0.0.1:3000/v6/x", nullptr},
      {R"({"ServerUrl": "https://g.example.com/v", "ServerDevMode": true})", "http://127.0.0.1:3000/v6/x", nullptr},
      {R"({"ServerUrl": "https://g.example.com/v"})", "https://g.example.com/v6/x", nullptr},
      {R"({"ServerUrl": "http://g.example.com/v"})", "", "ServerUrl must be an https address"},
      {R"({"ServerUrl": "https://g.example.com/api/"})", "https://g.example.com/api/6/x",
       "ServerUrl does not end in the path prefix \"v\""},
      {R"({"ServerDevMode": true, "ServerDevUrl": "http://10.0.0.5:3000/v"})", "", "ServerDevUrl ignored"},
      {"{}", "", "[ZezoDuvuz][CONFIG][Request] no game server address (ServerUrl): nothing is sent"},
  };
  for (const Case& c : cases) {
    Sdk s(c.config);
    RequestManager* r = s.requests();
    // HasServer is asked first, so an empty expected address stands for "no server" and
    // GetUrlEmpty is not called in that state.
    EXPECT_EQ(r->HasServer() ? r->GetUrlEmpty("x") : "", c.url) << c.config;
    if (c.warning) {
      EXPECT_TRUE(kw::log::contains(c.warning)) << c.config;
    }
  }
  // Without a server a request still answers its callback, with null.
  Sdk s("{}");
  int nulls = 0;
  // Running three frames after one request shows that the null arrives and is not repeated on
  // later frames. A text answer would leave the count at 0 and fail as well.
  s.requests()->SendGet(s.requests()->GetUrl("ads/list", ""), [&](const std::optional<std::string>& text) {
    if (!text) ++nulls;
  });
  s.frames(3);
  EXPECT_EQ(nulls, 1);
}

TEST(Requests, TwoAnswersReadyInOneFrameAreDeliveredOnTwoFramesInSendOrder) {
  StubServer server;
  server.reply(200, "answer");
  Sdk s(devConfig(server));
  s.frames(1);
  RequestManager* r = s.requests();
  std::vector<std::string> got;
  r->SendGet(r->GetUrl("a", ""),
             [&](const std::optional<std::string>& t) { got.push_back("a:" + t.value_or("null")); });
  r->SendPost(r->GetUrlEmpty("b"), "{\"n\":1}",
              [&](const std::optional<std::string>& t) { got.push_back("b:" + t.value_or("null")); });
  r->SendGet(r->GetUrlEmpty("c"), nullptr);  // fire and forget: never tracked
  // After this both answers are ready but undelivered, since no frame has run: the count is 2 for
  // "a" and "b", while "c" has no callback and is left out.
  settle(*s.http());
  EXPECT_EQ(r->PendingCount(), 2u);
  s.frames(1);
  EXPECT_EQ(got, (std::vector<std::string>{"a:answer"}));
  s.frames(1);
  EXPECT_EQ(got, (std::vector<std::string>{"a:answer", "b:answer"}));
  // A frame with nothing left to deliver must not repeat an answer. The server still saw three
  // requests, so "c" was really sent although nobody waits for it.
  s.frames(1);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(server.requests().size(), 3u);
  // Index 1 is the POST because the server records requests in the order they were sent.
  const auto post = server.requests()[1];
  EXPECT_NE(post.head.find("Content-Type: application/json"), std::string::npos);
  EXPECT_EQ(post.body, "{\"n\":1}");
}

// The pass with logs runs first and writes lines under the same tag that the second pass expects
// to be absent, so the log has to start empty for each scene.
TEST(Requests, FailuresDeliverNullAndAreLoggedOnlyWithRequestLogsOn) {
  for (int activeLogs : {2, 0}) {
    StubServer server;
    server.reply(500, "broken");
    Sdk s(devConfig(server, activeLogs));
    s.frames(1);
    RequestManager* r = s.requests();
    // The starting text is neither null nor the server's body, so a null found later can come only
    // from the callback. The body "broken" of the 500 answer must not reach the caller.
    std::optional<std::string> answer = "unset";
    const std::string url = r->GetUrlEmpty("ads/list");
    r->SendGet(url, [&](const std::optional<std::string>& t) { answer = t; });
    settle(*s.http());
    s.frames(1);
    EXPECT_EQ(answer, std::nullopt) << activeLogs;
    const bool logged = kw::log::contains("[ZezoDuvuz - Request][HttpTransfer][ERROR] " + url + " HTTP 500");
    EXPECT_EQ(logged, activeLogs == 2);
    EXPECT_EQ(kw::log::contains("[ZezoDuvuz - Request][GET] " + url), activeLogs == 2);
    if (activeLogs == 0) {
      EXPECT_FALSE(kw::log::contains("[ZezoDuvuz - Request]"));
    }
  }
}

// -- A/B testing -------------------------------------------------------------------------

TEST(ABTesting, DrawsOverFreshStoresAreEvenAndUseTheTrimmedNames) {
  Sdk s(R"({"ABSamples": ["a", " b "], "ABDebugLog": false})");
  // Each draw needs a fresh store and a fresh manager (a manager keeps its sample).
  kw::GameObject* host = s.engine->scene().createObject("draws");
  std::map<std::string, int> counts;
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    s.prefs().deleteKey("QV_PLAYER_SAMPLE");
    counts[host->addComponent<ABTestingManager>()->GetPlayerSample()] += 1;
  }
  // Checked before the loop below, because counts[sample] inserts a missing name with count 0. The
  // accepted range for each sample is 871 to 1129.
  EXPECT_EQ(counts.size(), 3u);
  // Each count is binomial(3000, 1/3): standard deviation 25.8. Five of them (±129) fail a
  // fair draw about once in two million runs, while a candidate drawn half as often, or an
  // empty sample for part of the range, lands far outside.
  for (const char* sample : {"1-control", "1-a", "1-b"}) EXPECT_NEAR(counts[sample], draws / 3, 129) << sample;
}

// Having a stored value is what counts, not what it says: a player kept outside the test stays
// outside when samples are configured later, and "1-a" keeps its prefix when ABVersion becomes 2.
TEST(ABTesting, TheSampleIsDrawnOnceAndKeptWhateverLaterConfigurationsSay) {
  struct Case {
    const char* config;
    const char* stored;  ///< before the launch; nullptr: fresh install
    const char* sample;
  } cases[] = {
      {R"({"ABSamples": []})", nullptr, ""},
      {R"({"ABSamples": ["a"]})", "", ""},  // no test at the first draw: stays outside
      {R"({"ABSamples": ["a"], "ABVersion": 2})", "1-a", "1-a"},
  };
  for (const Case& c : cases) {
    Sdk s(c.config);
    if (c.stored) s.prefs().setString("QV_PLAYER_SAMPLE", c.stored);
    EXPECT_EQ(s.ab()->GetPlayerSample(), c.sample) << c.config;
    EXPECT_TRUE(s.ab()->IsSample());
    // The fallback "absent" tells a stored empty sample from a key that was never written.
    EXPECT_EQ(s.prefs().getString("QV_PLAYER_SAMPLE", "absent"), c.sample);
  }
  Sdk s(R"({"ABSamples": ["a", "b"]})");
  s.frames(1);  // the first frame draws and logs it
  const std::string drawn = s.prefs().getString("QV_PLAYER_SAMPLE");
  EXPECT_TRUE(kw::log::contains("[AB Testing] : " + drawn));
  EXPECT_EQ(s.ab()->GetPlayerSample(), drawn);
}

TEST(ABTesting, GameCodeQueriesAddTheVersionPrefix) {
  // The two queries treat the name differently. The exact one trims it and adds the prefix, so "
  // control " matches 1-control but "1-control" does not. The other looks for the untrimmed name
  // in the whole sample, prefix included, so "-" is found in 1-a. Under version 2 neither accepts
  // 1-a.
  struct Case {
    const char* stored;
    int version;
    const char* name;
    bool is, contains;
  } cases[] = {
      {"1-control", 1, "control", true, true},
      {"1-control", 1, " control ", true, false},
      {"1-control", 1, "a", false, false},
      {"1-control", 1, "1-control", false, true},
      {"1-a", 1, "a", true, true},
      {"1-a", 1, "-", false, true},
      {"1-a", 2, "a", false, false},
      {"", 1, "control", false, false},
  };
  for (const Case& c : cases) {
    Sdk s(R"({"ABSamples": ["a"], "ABVersion": )" + std::to_string(c.version) + "}");
    s.prefs().setString("QV_PLAYER_SAMPLE", c.stored);
    const std::string at = std::string(c.stored) + " / " + c.name;
    EXPECT_EQ(s.ab()->IsPlayerSample(c.name), c.is) << at;
    EXPECT_EQ(s.ab()->IsPlayerSampleContains(c.name), c.contains) << at;
  }
  // This list check is a plain comparison: case counts and nothing is trimmed, so names must be
  // trimmed before they are put in the list.
  EXPECT_TRUE(ABTestingManager::ABSamplesContain({"a", "b"}, "b"));
  EXPECT_FALSE(ABTestingManager::ABSamplesContain({"a", "b"}, "B"));
  EXPECT_FALSE(ABTestingManager::ABSamplesContain({" b"}, "b"));
}

// The forced name is trimmed and prefixed like a drawn one, so " b " gives 1-b. The preference
// keeps 1-a, so a later run without forcing goes back to the player's own sample.
TEST(ABTesting, AForcedSampleAppliesOnlyToDevelopmentBuildsAndIsNotStored) {
  for (bool dev : {true, false}) {
    Sdk s(R"({"ABSamples": ["a", "b"], "ABForcedSample": " b "})", dev);
    s.prefs().setString("QV_PLAYER_SAMPLE", "1-a");
    EXPECT_EQ(s.ab()->GetPlayerSample(), dev ? "1-b" : "1-a");
    EXPECT_EQ(s.ab()->IsPlayerSample("b"), dev);
    EXPECT_EQ(s.prefs().getString("QV_PLAYER_SAMPLE"), "1-a");
    // The identified requests report the sample of this run.
    EXPECT_EQ(s.requests()->GetGameAbTesting(), dev ? "1-b" : "1-a");
  }
}

TEST(Requests, EveryKindOfFailureDeliversNull) {
  // Status 0 marks the server that is gone. The garbage and closed cases keep status 200, so their
  // null comes from the broken transfer and not from an HTTP error.
  struct Case {
    const char* name;
    StubServer::Mode mode;
    int status;
  } cases[] = {{"404", StubServer::Mode::Reply, 404},
               {"garbage", StubServer::Mode::Garbage, 200},
               {"closed", StubServer::Mode::Close, 200},
               {"down", StubServer::Mode::Reply, 0}};
  for (const Case& c : cases) {
    // Held in an optional so that one case can destroy it midway. The configuration must be built
    // first, because it needs the address of a live server.
    std::optional<StubServer> server(std::in_place);
    server->reply(c.status ? c.status : 200, "x");
    server->setMode(c.mode);
    Sdk s(devConfig(*server));
    if (!c.status) server.reset();
    s.frames(1);
    int nulls = 0, texts = 0;
    RequestManager* r = s.requests();
    // The conditional picks one of the two counters by reference, so an answer raises exactly one
    // of them and a second delivery would show.
    r->SendPost(r->GetUrlEmpty("x"), "{}", [&](const std::optional<std::string>& t) { ++(t ? texts : nulls); });
    settle(*s.http());
    s.frames(1);
    EXPECT_EQ(nulls, 1) << c.name;
    EXPECT_EQ(texts, 0) << c.name;
  }
}
