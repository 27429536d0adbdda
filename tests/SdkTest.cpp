// The SDK orchestrator: start-up order, launch and retention milestones with an injected
// clock, the single instance, store-build silencing, configuration overrides, and the
// small managers the game reaches at start-up.
#include <gtest/gtest.h>

#include <chrono>

#include "GameTestScene.h"
#include "ads/Ads.h"
#include "ads/AdsManager.h"
#include "data/QVDataManager.h"
#include "sdk/AdjustManager.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/MmpManager.h"
#include "sdk/NoInternetManager.h"
#include "sdk/QVManager.h"
#include "screens/SettingManager.h"
#include "sdk/TenjinManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;

namespace {

using namespace std::chrono;

// Noon UTC keeps the time twelve hours away from either midnight, so the calendar day read from it
// is not a borderline case.
sys_seconds at(int y, unsigned m, unsigned d) { return sys_days{year{y} / m / d} + hours{12}; }

// Does not load the scene by itself, so a test can set the clock and the preferences that start-up
// reads before it calls load().
struct Sdk : GameScene {
  explicit Sdk(kw::EngineSettings settings = {}) : GameScene(settings) {}
  QVManager* qv() { return QVManager::instance.get(); }
  TenjinManager* tenjin() { return qv()->mmpManager->tenjinManager.get(); }
  // Starts the attribution services by hand. With no ad unit configured, loading does not start
  // them, and events raised during load wait until then.
  std::vector<std::string> eventsAfterStart() {
    qv()->mmpManager->Init();
    return tenjin()->sentEvents();
  }
};

kw::EngineSettings withConfig(const std::string& name, const std::string& json) {
  kw::EngineSettings s;
  s.configFile = gametest::writeFile(name, json);
  return s;
}

}  // namespace

TEST(Orchestrator, FirstLaunchLinksTheManagersAndCounts) {
  Sdk s;
  // Must be set between constructing the scene and loading it, because start-up stores this date
  // as the first day, in month/day/year form.
  QVClock::now = [] { return at(2026, 3, 5); };
  s.load();
  QVManager* qv = s.qv();
  ASSERT_NE(qv, nullptr);
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz] QVManager : Initialize !"));
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz][CONFIG][Ads] not init"));
  for (bool linked :
       {bool(qv->dataManager), bool(qv->abTestingManager), bool(qv->adsManager), bool(qv->analyticsManager),
        bool(qv->fbManager), bool(qv->gdprManager), bool(qv->i18nManager), bool(qv->mmpManager),
        bool(qv->noInternetManager), bool(qv->pushNotificationManager), bool(qv->rateManager), bool(qv->requestManager),
        bool(qv->settingManager), bool(qv->soundManager), bool(qv->vibrationManager)})
    EXPECT_TRUE(linked);
  EXPECT_FALSE(qv->settingManager->gameObject().activeSelf());  // found although hidden
  EXPECT_EQ(BaseManager::CROSSPROMO.get(), s.component<Ads>("CrossPromo"));
  EXPECT_EQ(s.prefs().getInt("QV_PLAYER_LAUNCH_COUNT"), 1);
  EXPECT_TRUE(qv->IsFirstTimeAppLaunched());
  EXPECT_EQ(s.prefs().getString("QV_PLAYER_FIRST_DAY"), "03/05/2026");
  // A first launch reaches no milestone: the count is 1, not 20, and the first day is today, so
  // nothing was waiting to be sent.
  EXPECT_TRUE(s.eventsAfterStart().empty());
  EXPECT_EQ(qv->qvConfig->InterstitialInterval, 20.0f);
  EXPECT_EQ(qv->qvConfig->AndroidInterstitial, std::nullopt);
}

TEST(Orchestrator, LaunchAndRetentionMilestones) {
  // The launch event belongs to the 20th launch alone: 19 stored launches become 20 and send it,
  // while 20 become 21 and send nothing. Retention needs the clock's 03/05 to be exactly one day
  // after the stored date and its key to be still 0; a two-day gap sends nothing and leaves the
  // key at 0.
  struct Case {
    const char* name;
    int launchesBefore;
    const char* firstDay;  ///< nullptr: none stored
    int retentionKey;      ///< QV_PLAYER_RETENTION_D1 before
    std::vector<std::string> sent;
    int retentionKeyAfter;
  };
  const Case cases[] = {
      {"20th launch", 19, "03/05/2026", 0, {"20_game_launch"}, 0},
      {"21st launch", 20, "03/05/2026", 0, {}, 0},
      {"next day", 1, "03/04/2026", 0, {"retention_d1"}, 1},
      {"next day, again", 2, "03/04/2026", 1, {}, 1},
      {"two days later", 1, "03/03/2026", 0, {}, 0},
      {"20th launch on the next day", 19, "03/04/2026", 0, {"20_game_launch", "retention_d1"}, 1},
      {"first day unreadable", 1, "garbage", 0, {}, 0},
  };
  for (const Case& c : cases) {
    Sdk s;
    QVClock::now = [] { return at(2026, 3, 5); };  // each scene resets the clock when it goes
    s.prefs().setInt("QV_PLAYER_LAUNCH_COUNT", c.launchesBefore);
    if (c.firstDay) s.prefs().setString("QV_PLAYER_FIRST_DAY", c.firstDay);
    s.prefs().setInt("QV_PLAYER_RETENTION_D1", c.retentionKey);
    s.load();
    // Loading has already counted the launch and checked the milestones, but the events are held
    // back until the services start. Checking both before and after catches an event sent too
    // early.
    EXPECT_EQ(s.tenjin()->sentEvents(), std::vector<std::string>{}) << c.name;  // only once started
    EXPECT_EQ(s.eventsAfterStart(), c.sent) << c.name;
    EXPECT_EQ(s.prefs().getInt("QV_PLAYER_RETENTION_D1"), c.retentionKeyAfter) << c.name;
    EXPECT_EQ(s.prefs().getInt("QV_PLAYER_LAUNCH_COUNT"), c.launchesBefore + 1) << c.name;
  }
}

// 2026 is not a leap year, so 1 March directly follows 28 February. The distance has to be counted
// in whole dates; comparing day numbers would give 1 against 28 and miss the event.
TEST(Orchestrator, RetentionAcrossAMonthEnd) {
  Sdk s;
  s.prefs().setString("QV_PLAYER_FIRST_DAY", "02/28/2026");
  QVClock::now = [] { return at(2026, 3, 1); };
  s.load();
  EXPECT_EQ(s.eventsAfterStart(), std::vector<std::string>{"retention_d1"});
}

TEST(Orchestrator, ASecondOrchestratorRemovesItself) {
  Sdk s;
  s.load();
  QVManager* first = s.qv();
  s.frames(1);
  // Taken once the first orchestrator has loaded and run a frame, so any difference afterwards
  // comes from the second one, such as a launch counted twice.
  const auto prefsBefore = s.prefs().entries();
  // The first orchestrator has already logged its "Initialize" line, which would otherwise make
  // the check below fail.
  kw::log::clearLines();
  kw::Template second{"SecondSdk", kw::JsonDocument::parse(
                                       R"({"name": "SecondSdk", "components": [{"type": "QVManager"}],
                                            "children": [{"name": "Data", "components": [{"type": "QVDataManager"}]}]})")};
  kw::instantiate(s.engine->scene(), s.engine->resources(), second);
  // Looked up before another frame runs, so the duplicate must be gone when instantiate returns.
  // Its removal must also leave the static instance pointing at the first, now and after the later
  // frames.
  EXPECT_EQ(s.object("SecondSdk"), nullptr);
  EXPECT_EQ(s.qv(), first);
  EXPECT_EQ(s.prefs().entries(), prefsBefore);
  EXPECT_FALSE(kw::log::contains("Initialize"));
  s.frames(2);
  EXPECT_EQ(s.qv(), first);
}

// The same file asks for full logging in both passes. Without a development build the loaded
// values themselves are overwritten with 0 and false, so code reading the configuration needs no
// check of its own.
TEST(Orchestrator, StoreBuildsSilenceDebugLogging) {
  const std::string config = R"({"activeLogs": 3, "ABDebugLog": true})";
  for (bool dev : {false, true}) {
    kw::EngineSettings settings = withConfig("logs.json", config);
    settings.devBuild = dev;
    Sdk s(settings);
    s.load();
    EXPECT_EQ(static_cast<int>(s.qv()->qvConfig->activeLogs), dev ? 3 : 0) << dev;
    EXPECT_EQ(s.qv()->qvConfig->ABDebugLog, dev) << dev;
  }
}

TEST(Orchestrator, GameStartsAndFinishesAlternate) {
  Sdk s;
  s.load();
  QVManager* qv = s.qv();
  // Finishing without a started game is ignored, and below a second start while one is running is
  // not counted again, so two starts and one accepted finish give one game played.
  qv->OnGameFinished(true, 0.0f);  // no game in progress
  EXPECT_EQ(s.prefs().getInt("LEVEL_PLAYED1"), 0);
  qv->OnGameStarted(4);
  qv->OnGameStarted(4);
  EXPECT_EQ(s.prefs().getInt("QV_PLAYER_GAME_COUNT"), 1);
  qv->OnGameFinished(true, 0.0f);
  EXPECT_FALSE(qv->HasGameStarted());
  EXPECT_EQ(s.prefs().getInt("LEVEL_PLAYED1"), 1);
  EXPECT_EQ(s.prefs().getInt("LEVEL_WON1"), 1);

  const AnalyticsManager::SessionData& session = qv->analyticsManager->GetSession();
  ASSERT_EQ(session.games.size(), 1u);
  EXPECT_EQ(session.games[0].level, 4);
  EXPECT_EQ(session.games[0].status, "WIN");
  // A finished game counts under its result and no longer as started, so the session shows 0
  // starts and 1 win.
  EXPECT_EQ(session.nb_start, 0);
  EXPECT_EQ(session.nb_win, 1);
  ASSERT_TRUE(session.key.has_value());
  EXPECT_EQ(session.key->size(), 36u);
  // The key has the form of a random UUID: 36 characters, with the version digit at index 14,
  // after groups of 8 and 4 and their two hyphens.
  EXPECT_EQ((*session.key)[14], '4');
}

TEST(Orchestrator, ConfigurationOverridesFromTheCommandLineFile) {
  {
    // The file is merged over the stored configuration, so it needs to name just the fields it
    // changes. The block ends this scene before the next one starts, as there is one orchestrator
    // instance.
    Sdk s(withConfig("override.json", R"({"InterstitialInterval": 5.5, "gameQvId": "k1"})"));
    s.load();
    EXPECT_EQ(s.qv()->qvConfig->InterstitialInterval, 5.5f);
    EXPECT_EQ(s.qv()->qvConfig->gameQvId, "k1");
    EXPECT_TRUE(s.qv()->qvConfig->MmpTenjin);  // untouched fields keep the stored value
  }
  {
    // The text has no closing brace, so it cannot be parsed. The stored value 20 stays in force
    // and the log names the option that supplied the file.
    Sdk s(withConfig("broken.json", R"({"InterstitialInterval": "soon")"));
    s.load();
    ASSERT_NE(s.qv()->qvConfig, nullptr);
    EXPECT_EQ(s.qv()->qvConfig->InterstitialInterval, 20.0f);
    EXPECT_TRUE(kw::log::contains("--config"));
  }
}

// -- attribution and ads -----------------------------------------------------------------

TEST(Attribution, ServicesStartInOrderWithTheAdsWhenAnAdUnitIsSet) {
  // Each case sets one ad unit, which is enough for loading to start the services without a call
  // to Init. The first has no Adjust token: that service is switched on and listed, but does not
  // count as started and logs the warning instead.
  struct Case {
    const char* config;
    bool adjust, tenjin;
  } cases[] = {
      {R"({"AndroidBanner": "b", "MmpTenjin": false})", true, false},
      {R"({"AndroidInterstitial": "i", "MmpAdjustAppToken": "t"})", true, true},
      {R"({"AndroidRewarded": "r", "MmpAdjust": false})", false, true},
  };
  for (const Case& c : cases) {
    Sdk s(withConfig("mmp.json", c.config));
    s.prefs().setInt("QV_PLAYER_LAUNCH_COUNT", 19);
    s.load();
    MmpManager* mmp = s.qv()->mmpManager.get();
    EXPECT_FALSE(kw::log::contains("[Ads] not init")) << c.config;
    EXPECT_EQ(mmp->adjustManager->gameObject().activeSelf(), c.adjust) << c.config;
    EXPECT_EQ(mmp->tenjinManager->started(), c.tenjin) << c.config;
    EXPECT_EQ(mmp->services().size(), size_t(c.adjust) + size_t(c.tenjin));
    EXPECT_EQ(kw::log::contains("[ADJUST] you active adjust but you forget the AppToken"),
              c.adjust && !mmp->adjustManager->started());
    // The 20th launch's event was armed by the orchestrator and sent at the start.
    EXPECT_EQ(mmp->tenjinManager->sentEvents(),
              c.tenjin ? std::vector<std::string>{"20_game_launch"} : std::vector<std::string>{});
  }
}

TEST(Attribution, StartUpEventFollowsBothServices) {
  Sdk s(withConfig("both.json", R"({"MmpAdjustAppToken": "t"})"));
  s.load();
  MmpManager* mmp = s.qv()->mmpManager.get();
  bool bothStarted = false;
  // The states are read inside the listener, so they show what was true when the event fired and
  // not after Init had finished. If the event never fired, the flag would stay false.
  mmp->OnMmpsInit.add([&] { bothStarted = mmp->adjustManager->started() && mmp->tenjinManager->started(); });
  mmp->Init();
  EXPECT_TRUE(bothStarted);
}

TEST(Attribution, DeferredDeepLinkAnswers) {
  Sdk s;
  s.load();
  TenjinManager* t = s.tenjin();
  // A missing answer still marks the data as received, so code waiting for it can go on; the
  // campaign stays empty.
  t->DeferredDeeplinkCallback(std::nullopt);
  EXPECT_TRUE(t->tenjinData.is_init);
  EXPECT_EQ(t->tenjinData.campaign_id, std::nullopt);

  // Only the word "true", in either case, counts as a click. "yes" follows two true answers, so
  // each answer must replace the earlier flag.
  struct Case {
    const char* value;
    bool clicked;
  } cases[] = {{"TRUE", true}, {"true", true}, {"yes", false}, {"False", false}};
  for (auto& c : cases) {
    t->DeferredDeeplinkCallback(
        std::map<std::string, std::string>{{"clicked_tenjin_link", c.value}, {"campaign_id", "c7"}});
    EXPECT_EQ(t->tenjinData.clicked_tenjin_link, c.clicked) << c.value;
    EXPECT_EQ(t->tenjinData.campaign_id, "c7");
  }
}

TEST(Ads, WithoutAnAdUnitEveryRequestRunsItsStepAtOnce) {
  Sdk s;
  s.load();
  AdsManager* ads = s.qv()->adsManager.get();
  EXPECT_FALSE(s.tenjin()->started());  // no attribution service without ads
  EXPECT_FALSE(s.object("ZezoDuvuz/AdsManager/iInterstitial")->activeSelf());
  EXPECT_FALSE(s.object("ZezoDuvuz/AdsManager/iBanner")->activeSelf());
  int ran = 0;
  // The result false means that no ad was shown, yet the caller's step still runs before the call
  // returns, so the game is not left waiting. The call below shows that the step may also be null.
  EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1.0f, false));
  EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1.0f, true));
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(ads->ShowInterstitial(nullptr, -1.0f, false));
  EXPECT_FALSE(ads->IsInterstitialOrRewardedVisible());
  // Loading has already logged this same message, so the log is emptied to make sure that the line
  // found comes from HideBanner.
  kw::log::clearLines();
  ads->HideBanner(false);
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz][CONFIG][Ads] not init"));
}

// -- screens that reach the SDK ----------------------------------------------------------

TEST(HomeScreen, SettingsButtonAndTheNoInternetScreen) {
  Sdk s;
  s.load();
  s.frames(2);
  kw::GameObject* canvas = s.object("ZezoDuvuz/NoInternetManager/Canvas");
  EXPECT_FALSE(canvas->activeSelf());
  // The screen follows the reported state within one frame in both directions, and mobile data
  // counts as being connected.
  s.engine->app().internetReachability = kw::Reachability::NotReachable;
  s.frames(1);
  EXPECT_TRUE(canvas->activeSelf());
  s.engine->app().internetReachability = kw::Reachability::ViaCarrierData;
  s.frames(1);
  EXPECT_FALSE(canvas->activeSelf());

  // Asserted because the check below means nothing if the press did not land. The settings object
  // starts hidden, so finding it active is the effect of the button.
  ASSERT_TRUE(s.press("Game/MenuHome/bSetting"));
  EXPECT_TRUE(s.object("ZezoDuvuz/SettingManager")->activeSelf());
}
