// Ads: the house-ad network's events and failure paths, the ads controller's interstitial
// rule, the freeze around a full-screen ad, retries, rewarded and banner, the consent
// dialog and the rate dialog, all on simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GameTestScene.h"
#include "StubServer.h"
#include "ads/AdsManager.h"
#include "audio/SoundManager.h"
#include "core/Game.h"
#include "core/QVBehaviour.h"
#include "data/QVDataManager.h"
#include "platform/ads/AdView.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/services/Browser.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/GdprManager.h"
#include "sdk/QVManager.h"
#include "sdk/RateManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;

namespace {

// One unit for each format, so a test that needs a format missing passes its own shorter config.
// SoundMusic is on so that tests can check the music pausing around an ad.
constexpr const char* kAllUnits =
    R"({"AndroidInterstitial": "inter-1", "AndroidRewarded": "rew-1", "AndroidBanner": "ban-1",
        "SoundMusic": true})";

kw::EngineSettings withConfig(const std::string& name, const std::string& json) {
  kw::EngineSettings s;
  s.configFile = gametest::writeFile(name, json);
  return s;
}

/// The house network with quick, certain answers unless a test says otherwise.
void quickNetwork(kw::HouseAdSettings& n) {
  // Rates of exactly 1 and 0 take chance out of the results. The waits in the tests are built on
  // these figures: 0.2 s covers 0.05 s of init plus 0.1 s of load, 3.1 s outlasts the
  // interstitial's countdown and 4.2 s the rewarded ad.
  n.fillRate = 1.0f;
  n.loadLatency = 0.1f;
  n.initLatency = 0.05f;
  n.displayFailureRate = 0.0f;
  n.interstitialCountdown = 3.0f;
  n.rewardedDuration = 4.0f;
  // Longer than any test here runs, so no refresh adds a second banner load to the counted events.
  n.bannerRefresh = 1000.0f;
}

// The base class builds the engine, then the constructor tunes the network before load() starts
// the game. `tune` runs after quickNetwork, so its values win. It is a plain function pointer, so
// the lambdas passed to it cannot capture anything.
struct AdsScene : GameScene {
  explicit AdsScene(
      const std::string& config = kAllUnits, void (*tune)(kw::HouseAdSettings&) = [](kw::HouseAdSettings&) {})
      : GameScene(withConfig("ads.json", config)) {
    quickNetwork(network()->settings());
    tune(network()->settings());
  }
  kw::HouseAdNetwork* network() { return engine->system<kw::HouseAdNetwork>(); }
  QVManager* qv() { return QVManager::instance.get(); }
  AdsManager* ads() { return qv()->adsManager.get(); }
  AnalyticsManager::SessionData& session() { return qv()->analyticsManager->GetSession(); }
  void seconds(double s) { engine->runSeconds(s); }
  /// Presses a button or a toggle as a finger would.
  bool tap(const std::string& path) {
    // Looks the control up as a Selectable, the type that serves for buttons and toggles alike.
    // The consent paths need this because some of their steps press a toggle.
    auto* control = component<kw::Selectable>(path);
    return control && control->press();
  }
  // Returns a pointer to one static copy, not to the network's own state. It is a snapshot that
  // the next successful call overwrites, so read the field at once and call again after time has
  // passed. An unknown id gives null, which the tests do not check before reading.
  const kw::AdUnitState* unit(const std::string& id) {
    static kw::AdUnitState found;
    for (const auto& u : network()->adUnits())
      if (u.adUnitIdentifier == id) return &(found = u);
    return nullptr;
  }
  /// Boots, lets the service initialise and the formats load.
  void boot() {
    // Half a second covers init and load (0.05 + 0.1 s) under the quick settings. It also uses up
    // part of the interstitial countdown, which later expectations subtract.
    load();
    seconds(0.5);
  }
};

/// Every event of one format as "name" strings, in arrival order.
std::shared_ptr<std::vector<std::string>> recordEvents(kw::AdUnitEvents& e) {
  // Each handler holds its own reference to the log, so the vector lives as long as the handlers
  // do, even if the test drops its pointer.
  auto log = std::make_shared<std::vector<std::string>>();
  e.onLoaded.add([log](const std::string&, const kw::AdInfo&) { log->push_back("loaded"); });
  e.onLoadFailed.add(
      [log](const std::string&, const kw::AdError& err) { log->push_back("load failed " + std::to_string(err.code)); });
  e.onDisplayed.add([log](const std::string&, const kw::AdInfo&) { log->push_back("displayed"); });
  e.onDisplayFailed.add(
      [log](const std::string&, const kw::AdError&, const kw::AdInfo&) { log->push_back("display failed"); });
  e.onClicked.add([log](const std::string&, const kw::AdInfo&) { log->push_back("clicked"); });
  e.onHidden.add([log](const std::string&, const kw::AdInfo&) { log->push_back("hidden"); });
  e.onReceivedReward.add([log](const std::string&, const kw::AdInfo&) { log->push_back("reward"); });
  e.onRevenuePaid.add([log](const std::string&, const kw::AdInfo&) { log->push_back("revenue"); });
  return log;
}

using Events = std::vector<std::string>;

}  // namespace

// -- the house-ad network on its own --------------------------------------------------------

TEST(HouseAdNetwork, InterstitialEventsComeInTheOrderOfAMediationSdk) {
  GameScene s;
  kw::HouseAdNetwork* net = s.engine->system<kw::HouseAdNetwork>();
  quickNetwork(net->settings());
  auto events = recordEvents(net->interstitial);
  net->initializeSdk();
  // Requested before the 0.05 s of initialisation have passed. The 0.2 s run below leaves room for
  // init and load one after the other.
  net->loadInterstitial("u");
  EXPECT_FALSE(net->isInterstitialReady("u"));
  s.engine->runSeconds(0.2);
  ASSERT_TRUE(net->isInterstitialReady("u"));

  net->showInterstitial("u");
  EXPECT_TRUE(events->back() == "loaded");  // displayed arrives on the next frame, not inside show
  s.frames(1);
  EXPECT_EQ(*events, (Events{"loaded", "displayed", "revenue"}));
  kw::AdView* view = net->fullscreenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title->text, "Yarn Rush");
  EXPECT_FALSE(view->close->gameObject().activeSelf());
  EXPECT_TRUE(view->countdown->gameObject().activeSelf());
  EXPECT_EQ(view->countdown->text, "3");
  EXPECT_FALSE(net->pressClose());  // no way out before the countdown ends

  // The countdown is real time: it runs out while the game is frozen.
  s.engine->time().timeScale = 0.0f;
  // The countdown is 3 s, so 3.1 s is just past its end. With timeScale at 0, a countdown kept in
  // game time would still read "3" and the close button would stay hidden.
  s.engine->runSeconds(3.1);
  EXPECT_TRUE(view->close->gameObject().activeSelf());
  EXPECT_FALSE(view->countdown->gameObject().activeSelf());

  ASSERT_TRUE(net->pressAd());
  s.frames(1);
  EXPECT_EQ(kw::Browser::of(*s.engine)->opened(), std::vector<std::string>{"https://quorvel.com/games/yarn-rush"});
  ASSERT_TRUE(view->close->press());
  // The view goes away inside the press, but the "hidden" event comes a frame later, which is why
  // the event list is checked after frames(1).
  EXPECT_EQ(net->fullscreenView(), nullptr);
  s.frames(1);
  EXPECT_EQ(*events, (Events{"loaded", "displayed", "revenue", "clicked", "hidden"}));
  EXPECT_FALSE(net->isInterstitialReady("u"));  // shown once; a new load is the caller's
}

TEST(HouseAdNetwork, RewardedGrantsOnlyWhenWatchedToTheEnd) {
  // The two cases lie on either side of the 4 s duration: leaving after 1.0 s gives no reward, and
  // after 4.2 s the reward is reported ahead of "hidden".
  struct Case {
    double watched;  ///< s before the close button is pressed
    Events tail;
  } cases[] = {{1.0, {"hidden"}}, {4.2, {"reward", "hidden"}}};
  for (const Case& c : cases) {
    GameScene s;
    kw::HouseAdNetwork* net = s.engine->system<kw::HouseAdNetwork>();
    quickNetwork(net->settings());
    auto events = recordEvents(net->rewarded);
    net->initializeSdk();
    net->loadRewardedAd("r");
    s.engine->runSeconds(0.2);
    net->showRewardedAd("r");
    s.engine->runSeconds(c.watched);
    ASSERT_TRUE(net->pressClose()) << c.watched;  // a rewarded ad can be left at any time
    s.frames(1);
    Events expected{"loaded", "displayed", "revenue"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(*events, expected) << c.watched;
  }
}

TEST(HouseAdNetwork, ConfiguredFailuresAndUnsafeLinks) {
  GameScene s;
  kw::HouseAdNetwork* net = s.engine->system<kw::HouseAdNetwork>();
  quickNetwork(net->settings());
  // A fill rate of 0 makes each load fail with code 204. The unit stays listed afterwards with its
  // state and last error, which the mediation debugger also shows.
  net->settings().fillRate = 0.0f;
  auto events = recordEvents(net->interstitial);
  net->initializeSdk();
  net->loadInterstitial("u");
  s.engine->runSeconds(0.2);
  EXPECT_EQ(*events, (Events{"load failed 204"}));
  ASSERT_EQ(net->adUnits().size(), 1u);
  EXPECT_EQ(net->adUnits()[0].state, "failed");
  EXPECT_EQ(net->adUnits()[0].lastError, "No Fill");

  // Showing what is not loaded fails on the next frame, never inside the call.
  net->showInterstitial("u");
  // Still one event, the failed load, so nothing was reported from inside showInterstitial.
  EXPECT_EQ(events->size(), 1u);
  s.frames(1);
  EXPECT_EQ(events->back(), "display failed");

  net->settings().fillRate = 1.0f;
  // This time the ad does load and the display itself fails. The caller hears the same "display
  // failed" as for an ad that was not loaded, and no view is left open.
  net->settings().displayFailureRate = 1.0f;
  net->loadInterstitial("u");
  s.engine->runSeconds(0.2);
  net->showInterstitial("u");
  s.frames(1);
  EXPECT_EQ(events->back(), "display failed");
  EXPECT_EQ(net->fullscreenView(), nullptr);

  // A creative whose address is not a web page opens nothing.
  net->settings().displayFailureRate = 0.0f;
  net->setCreatives({{"bad", "fullscreen", "Bad", "", "GO", "#000000", "", "file:///etc/passwd"}});
  net->loadInterstitial("u");
  s.engine->runSeconds(0.2);
  net->showInterstitial("u");
  s.frames(1);
  // The press itself is accepted and returns true. What is refused is opening the address, so the
  // browser's list is the check that matters. The display failure rate had to go back to 0 to have
  // a view to press.
  ASSERT_TRUE(net->pressAd());
  EXPECT_TRUE(kw::Browser::of(*s.engine)->opened().empty());
}

TEST(HouseAdNetwork, MediationDebuggerListsUnitsStatesAndErrors) {
  GameScene s;
  kw::HouseAdNetwork* net = s.engine->system<kw::HouseAdNetwork>();
  quickNetwork(net->settings());
  // With no fill the unit gets a failed state and an error text, so a single load gives the
  // debugger all three things the test looks for.
  net->settings().fillRate = 0.0f;
  net->initializeSdk();
  net->loadInterstitial("inter-9");
  s.engine->runSeconds(0.2);
  net->showMediationDebugger();
  s.frames(1);
  kw::AdDebuggerView* view = net->debuggerView();
  ASSERT_NE(view, nullptr);
  // A reference into the view's own label, so it is read before the close button takes the view
  // away.
  const std::string& text = view->list->text;
  EXPECT_NE(text.find("inter-9"), std::string::npos) << text;
  EXPECT_NE(text.find("failed"), std::string::npos) << text;
  EXPECT_NE(text.find("No Fill"), std::string::npos) << text;
  ASSERT_TRUE(view->close->press());
  s.frames(1);
  EXPECT_EQ(net->debuggerView(), nullptr);
}

// -- the ads controller ---------------------------------------------------------------------

TEST(AdsController, StartsTheServiceWithKeyUserAndConsent) {
  // Written out here because kAllUnits has no AdsSdkKey. The key must reach the network unchanged,
  // along with the device identifier as the user id.
  AdsScene s(R"({"AndroidInterstitial": "inter-1", "AndroidRewarded": "rew-1", "AndroidBanner": "ban-1",
                 "AdsSdkKey": "k"})");
  s.boot();
  kw::HouseAdNetwork* net = s.network();
  EXPECT_TRUE(net->isInitialized());
  EXPECT_EQ(net->sdkKey(), "k");
  EXPECT_EQ(net->userId(), s.engine->app().deviceUniqueIdentifier);
  EXPECT_EQ(net->userConsent(), true);  // fresh install
  EXPECT_TRUE(s.ads()->hasDataPrivacy());
  // The formats loaded: banner first, then interstitial, then rewarded.
  std::vector<std::string> ids;
  for (const auto& u : net->adUnits()) ids.push_back(u.adUnitIdentifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"ban-1", "inter-1", "rew-1"}));
  EXPECT_TRUE(net->isInterstitialReady("inter-1"));
}

TEST(AdsController, InterstitialRule) {
  // An interstitial shows when an earlier refused request has armed the controller, the countdown
  // is over, the rate popup is closed and an ad is ready. `force` lifts the countdown alone. An
  // override of -1 leaves the normal 20 s: with the 0.5 s of start-up, a request 5 s later comes
  // at 5.5 s and is refused, and one 21 s later comes at 21.5 s and is shown. With an override of
  // 8, 9.5 s is enough and 6.5 s is not.
  struct Case {
    const char* name;
    float override_;  ///< delayInterstitialOverride
    bool arm;         ///< a refused request came first
    double after;     ///< s of real time after boot before the request
    bool force, rateOpen, fill;
    bool shown;
  };
  const Case cases[] = {
      {"first request only arms", -1.0f, false, 25.0, false, false, true, false},
      {"armed, countdown running", -1.0f, true, 5.0, false, false, true, false},
      {"armed, countdown over", -1.0f, true, 21.0, false, false, true, true},
      {"force skips the countdown", -1.0f, true, 5.0, true, false, true, true},
      {"force does not skip the arming", -1.0f, false, 5.0, true, false, true, false},
      {"force does not skip the rate popup", -1.0f, true, 5.0, true, true, true, false},
      {"force does not skip readiness", -1.0f, true, 5.0, true, false, false, false},
      {"rate popup open", -1.0f, true, 21.0, false, true, true, false},
      {"override 0: every ready one", 0.0f, true, 0.0, false, false, true, true},
      {"override 0 still arms first", 0.0f, false, 0.0, false, false, true, false},
      {"override 8, 9 s later", 8.0f, true, 9.0, false, false, true, true},
      {"override 8, 6 s later", 8.0f, true, 6.0, false, false, true, false},
  };
  for (const Case& c : cases) {
    AdsScene s(kAllUnits);
    // Set before load(), so that the scene's first ad request already goes unfilled.
    if (!c.fill) s.network()->settings().fillRate = 0.0f;
    s.load();
    AdsManager* ads = s.ads();
    ads->delayInterstitialOverride = c.override_;
    s.seconds(0.5);  // initialised, formats set up, loaded
    if (c.arm) {
      EXPECT_FALSE(ads->ShowInterstitial(nullptr, -1.0f, false)) << c.name;
    }
    s.seconds(c.after);
    if (c.rateOpen) s.qv()->rateManager->Show(true);
    int ran = 0;
    const bool shown = ads->ShowInterstitial([&] { ++ran; }, -1.0f, c.force);
    EXPECT_EQ(shown, c.shown) << c.name;
    // No frame runs between the request and this check. For a shown ad, 0 means the step is being
    // held back, and the freeze test below follows it to the close.
    EXPECT_EQ(ran, c.shown ? 0 : 1) << c.name << ": a refused request runs its step at once";
  }
}

TEST(AdsController, AFullScreenAdFreezesTheGameUntilItCloses) {
  AdsScene s;
  s.boot();
  AdsManager* ads = s.ads();
  SoundManager* sound = s.qv()->soundManager.get();
  sound->PlayMusic("Lullaby");
  ads->ShowInterstitial(nullptr, -1.0f, false);  // arms
  s.seconds(21.0);
  // A value other than 1 shows that closing the ad restores the earlier scale and does not simply
  // reset it to 1.
  s.engine->time().timeScale = 0.5f;
  int ran = 0;
  ASSERT_TRUE(ads->ShowInterstitial([&] { ++ran; }, -1.0f, false));
  // The music pauses inside the call. The visible flag and the frozen time scale are checked a
  // frame later, once the network has reported the ad as displayed.
  EXPECT_TRUE(sound->musicSource()->isPaused());
  s.frames(1);
  EXPECT_TRUE(ads->interstitialVisible);
  EXPECT_TRUE(ads->IsInterstitialOrRewardedVisible());
  EXPECT_EQ(s.engine->time().timeScale, 0.0f);
  EXPECT_EQ(s.qv()->dataManager->GetInterstitialsNb(), 1);
  EXPECT_EQ(s.session().events["interstitial_show"], 1);
  ASSERT_EQ(s.session().ads_interstitial.size(), 1u);
  const AnalyticsManager::AdData& paid = s.session().ads_interstitial[0];
  EXPECT_FLOAT_EQ(paid.revenue, 0.0025f);
  EXPECT_EQ(paid.country_code, "FR");
  EXPECT_EQ(paid.network_name, "House");
  EXPECT_EQ(paid.ad_unit_id, "inter-1");
  EXPECT_EQ(paid.creative_id, "yarn-rush");

  // Compared exactly, since game time must not move at all during the ad. The same 3.2 s are
  // enough for the 3 s countdown, which is why pressClose then works.
  const double gameTime = s.engine->time().time;
  s.seconds(3.2);
  EXPECT_EQ(s.engine->time().time, gameTime);  // frozen
  EXPECT_EQ(ran, 0);
  ASSERT_TRUE(s.network()->pressAd());
  ASSERT_TRUE(s.network()->pressClose());
  s.frames(1);
  EXPECT_EQ(s.session().events["interstitial_click"], 1);
  EXPECT_FALSE(ads->IsInterstitialOrRewardedVisible());
  EXPECT_EQ(s.engine->time().timeScale, 0.5f);
  EXPECT_FALSE(sound->musicSource()->isPaused());
  EXPECT_EQ(ran, 1);
  // Closing starts the countdown again from 20 s. The tolerance allows for the frame that has run
  // since.
  EXPECT_NEAR(ads->delayInterstitial(), 20.0f, 0.05f);
  EXPECT_EQ(s.unit("inter-1")->loads, 2);  // reloaded on close

  // The next request inside the interval runs its step without an ad.
  s.seconds(1.0);
  // One second after the close about 19 s remain, so the request is refused and its step runs at
  // once, taking `ran` from 1 to 2.
  EXPECT_FALSE(ads->ShowInterstitial([&] { ++ran; }, -1.0f, false));
  EXPECT_EQ(ran, 2);
}

TEST(AdsController, DelayedInterstitialShowsTheOverlayMeanwhile) {
  AdsScene s;
  s.load();
  AdsManager* ads = s.ads();
  ads->delayInterstitialOverride = 0.0f;
  s.seconds(0.5);
  ads->ShowInterstitial(nullptr, -1.0f, false);
  // Returns true although the ad opens a second later. Until then the overlay is up and there is
  // no full-screen view: none at 0.5 s, one at 1.1 s. The overlay stays until the ad is closed.
  ASSERT_TRUE(ads->ShowInterstitial(nullptr, 1.0f, false));
  EXPECT_TRUE(ads->iInterstitial->activeSelf());
  s.seconds(0.5);
  EXPECT_EQ(s.network()->fullscreenView(), nullptr);
  s.seconds(0.6);
  EXPECT_NE(s.network()->fullscreenView(), nullptr);
  s.seconds(3.1);
  s.network()->pressClose();
  s.frames(1);
  EXPECT_FALSE(ads->iInterstitial->activeSelf());
}

TEST(AdsController, LoadFailuresRetryAfterTwoSecondsOfGameTime) {
  AdsScene s(R"({"AndroidInterstitial": "inter-1"})", [](kw::HouseAdSettings& n) { n.fillRate = 0.0f; });
  s.boot();
  EXPECT_EQ(s.unit("inter-1")->loads, 1);
  // The first load fails at about 0.15 s, so the retry is due near 2.15 s. Boot plus this wait
  // reaches 2.6 s, past that retry but well before a third.
  s.seconds(2.1);
  EXPECT_EQ(s.unit("inter-1")->loads, 2);
  // Frozen game time holds the retry back.
  s.engine->time().timeScale = 0.0f;
  // The second load failed near 2.25 s, so about 1.65 s of game time remain before the next try.
  // Five frozen seconds would be more than enough if the retry ran on real time.
  s.seconds(5.0);
  EXPECT_EQ(s.unit("inter-1")->loads, 2);
  s.engine->time().timeScale = 1.0f;
  s.network()->settings().fillRate = 1.0f;
  // Covers the rest of the 2 s delay and the 0.1 s load. The fill rate was raised first, so this
  // third load succeeds.
  s.seconds(2.5);
  EXPECT_EQ(s.unit("inter-1")->loads, 3);
  EXPECT_TRUE(s.network()->isInterstitialReady("inter-1"));
}

TEST(AdsController, DisplayFailureReloadsAndLetsTheFlowGoOn) {
  AdsScene s(R"({"AndroidInterstitial": "inter-1", "AndroidRewarded": "rew-1", "SoundMusic": true})",
             [](kw::HouseAdSettings& n) { n.displayFailureRate = 1.0f; });
  s.load();
  AdsManager* ads = s.ads();
  SoundManager* sound = s.qv()->soundManager.get();
  sound->PlayMusic("Lullaby");
  ads->delayInterstitialOverride = 0.0f;
  s.seconds(0.5);
  ads->ShowInterstitial(nullptr, -1.0f, false);
  int ran = 0;
  // True because an ad was ready. The failure arrives afterwards as an event, so the controller
  // must undo the music pause and run the waiting step from there.
  ASSERT_TRUE(ads->ShowInterstitial([&] { ++ran; }, -1.0f, false));
  EXPECT_TRUE(sound->musicSource()->isPaused());
  s.frames(2);
  EXPECT_FALSE(ads->IsInterstitialOrRewardedVisible());
  // One load at the start and one after the failed display, so a later request has an ad to show.
  EXPECT_EQ(s.unit("inter-1")->loads, 2);
  EXPECT_EQ(ran, 1) << "the button's step runs although the ad never showed";
  EXPECT_FALSE(sound->musicSource()->isPaused());

  std::vector<bool> heard;
  // The rewarded path takes the same turn: the request is accepted, then the action hears false
  // exactly once and the music resumes.
  ASSERT_TRUE(ads->ShowRewarded([&](bool r) { heard.push_back(r); }));
  s.frames(2);
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_FALSE(sound->musicSource()->isPaused());
}

TEST(AdsController, RewardedReportsWhetherItWasWatched) {
  struct Case {
    double watched;
    bool granted;
  } cases[] = {{1.0, false}, {4.3, true}};
  for (const Case& c : cases) {
    AdsScene s;
    s.boot();
    AdsManager* ads = s.ads();
    std::vector<bool> heard;
    ASSERT_TRUE(ads->ShowRewarded([&](bool r) { heard.push_back(r); }));
    s.frames(1);
    EXPECT_TRUE(ads->rewardedVisible);
    EXPECT_EQ(s.engine->time().timeScale, 0.0f);
    s.seconds(c.watched);
    s.network()->pressClose();
    s.frames(1);
    // Comparing the whole vector also checks that the action is called once, not both for the
    // reward and for the close.
    EXPECT_EQ(heard, std::vector<bool>{c.granted}) << c.watched;
    EXPECT_EQ(s.engine->time().timeScale, 1.0f);
    // Counts ads shown, not rewards earned, so it is 1 in both cases.
    EXPECT_EQ(s.qv()->dataManager->GetRewardedsNb(), 1);
    EXPECT_EQ(s.session().events["rewarded_show"], 1);
    EXPECT_EQ(s.session().ads_rewarded.size(), 1u);
    // Real time keeps counting down during the ad, and closing a rewarded ad does not start the
    // countdown again: 20 - 0.5 - 1.0 leaves 18.5 s in the first case and 20 - 0.5 - 4.3 leaves
    // 15.2 s in the second. The tolerance covers the single frames in between.
    EXPECT_NEAR(ads->delayInterstitial(), 20.0f - 0.5f - c.watched, 0.1f);  // rewarded leave it alone
  }
  // Nothing ready: the action hears false at once.
  AdsScene s(R"({"AndroidRewarded": "rew-1"})", [](kw::HouseAdSettings& n) { n.fillRate = 0.0f; });
  s.boot();
  std::vector<bool> heard;
  EXPECT_FALSE(s.ads()->ShowRewarded([&](bool r) { heard.push_back(r); }));
  EXPECT_EQ(heard, std::vector<bool>{false});
}

TEST(AdsController, BannerShownOnInitAndToggled) {
  AdsScene s;
  s.boot();
  AdsManager* ads = s.ads();
  EXPECT_FALSE(ads->bannerHidden());
  EXPECT_TRUE(ads->iBanner->activeSelf());
  EXPECT_TRUE(s.network()->bannerVisible());
  EXPECT_EQ(s.session().events["banner_show"], 1);  // one per load
  EXPECT_EQ(s.session().ads_banner.size(), 1u);
  // Hiding must reach both the game's own banner object and the network's banner. Showing it again
  // needs no new load.
  ads->HideBanner(true);
  EXPECT_FALSE(ads->iBanner->activeSelf());
  EXPECT_FALSE(s.network()->bannerVisible());
  ads->HideBanner(false);
  EXPECT_TRUE(s.network()->bannerVisible());
  // With no full-screen ad open, the press lands on the banner.
  ASSERT_TRUE(s.network()->pressAd());
  s.frames(1);
  EXPECT_EQ(s.session().events["banner_click"], 1);
}

TEST(AdsController, BannerStaysHiddenWhenNotShownOnInit) {
  // The unit is configured as usual and only the showing at start is turned off. The other configs
  // leave this key out and get a visible banner.
  AdsScene s(R"({"AndroidBanner": "ban-1", "BannerDisplayOnInit": false})");
  s.boot();
  EXPECT_TRUE(s.ads()->bannerHidden());
  EXPECT_FALSE(s.ads()->iBanner->activeSelf());
  EXPECT_FALSE(s.network()->bannerVisible());
}

TEST(AdsController, SlowOrAbsentAdsNeverHoldAButton) {
  // A 600 s load never finishes within the test, so no ad can be ready when the play button asks
  // for one. The game must reach Playing from the press alone, with no frame run in between.
  AdsScene s(kAllUnits, [](kw::HouseAdSettings& n) { n.loadLatency = 600.0f; });
  s.load();
  s.frames(2);
  ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
  EXPECT_EQ(Quorvel::QVBehaviour::GAME->state(), Quorvel::Game::States::Playing)
      << "the play button's step ran at once";
}

// -- consent --------------------------------------------------------------------------------

TEST(Consent, DataPrivacyButtonWhereConsentRulesDoNotApply) {
  AdsScene s(R"({"AndroidBanner": "ban-1", "DataPrivacyUrl": "https://example.com/privacy"})",
             [](kw::HouseAdSettings& n) { n.consentRulesApply = false; });
  s.boot();
  // Where the consent rules do not apply, the same call opens the configured privacy page in the
  // browser and leaves the dialog closed.
  s.ads()->DisplayGDPR();
  EXPECT_EQ(kw::Browser::of(*s.engine)->opened(), std::vector<std::string>{"https://example.com/privacy"});
  EXPECT_FALSE(s.qv()->gdprManager->isOpen());
}

TEST(Consent, PathsThroughTheDialog) {
  // Both toggles start on, so one press turns a choice off. In the last case analytics is switched
  // off, the player goes back a step and returns, and the accept must still store it as off:
  // leaving the settings page does not reset the toggles.
  struct Case {
    const char* name;
    std::vector<const char*> presses;
    bool analytics, ads;
  } cases[] = {
      {"accept all", {"Step1/bS1Accept"}, true, true},
      {"decline, explain, accept all", {"Step1/bS1No", "Step2/bS2Accept"}, true, true},
      {"decline, explain, ads off, accept",
       {"Step1/bS1No", "Step2/bS2Next", "Step3/togAdsRow/togAds", "Step3/bS3Accept"},
       true,
       false},
      {"back from the settings",
       {"Step1/bS1No", "Step2/bS2Next", "Step3/togAnalyticsRow/togAnalytics", "Step3/bS3Back", "Step2/bS2Next",
        "Step3/bS3Accept"},
       false,
       true},
  };
  for (const Case& c : cases) {
    AdsScene s;
    s.boot();
    GdprManager* gdpr = s.qv()->gdprManager.get();
    s.ads()->DisplayGDPR();
    ASSERT_TRUE(gdpr->isOpen()) << c.name;
    EXPECT_TRUE(gdpr->step1->activeSelf());
    EXPECT_TRUE(gdpr->togAnalytics->isOn);
    EXPECT_TRUE(gdpr->togAds->isOn);
    EXPECT_FALSE(s.network()->bannerVisible()) << "the banner steps aside while the dialog is open";
    // Each press must succeed, so a button missing from the current step fails here with its path.
    for (const char* p : c.presses) ASSERT_TRUE(s.tap("ZezoDuvuz/GdprManager/Canvas/" + std::string(p))) << p;
    EXPECT_FALSE(gdpr->isOpen()) << c.name;
    EXPECT_EQ(s.qv()->dataManager->GetGdprAnalytics(), c.analytics) << c.name;
    EXPECT_EQ(s.qv()->dataManager->GetGdprAds(), c.ads) << c.name;
    // The network is told the ads choice. The analytics choice is stored separately and must not
    // affect it, as the last case shows with analytics off and ads on.
    EXPECT_EQ(s.network()->userConsent(), c.ads) << c.name;
    EXPECT_TRUE(s.network()->bannerVisible()) << c.name;
    EXPECT_TRUE(kw::Browser::of(*s.engine)->opened().empty());

    // Reopened, the toggles show what was stored.
    s.ads()->DisplayGDPR();
    EXPECT_EQ(gdpr->togAnalytics->isOn, c.analytics) << c.name;
    EXPECT_EQ(gdpr->togAds->isOn, c.ads) << c.name;
  }
}

TEST(Consent, PartnerGridAndProductName) {
  AdsScene s;
  s.boot();
  GdprManager* gdpr = s.qv()->gdprManager.get();
  std::vector<std::string> labels;
  // Reads the labels from the rows actually built, in grid order, so the count, the left-out
  // partners and the two ends of the list are all checked on what the player would see.
  for (kw::Transform* row : gdpr->gridPrivacies->transform().children())
    labels.push_back(row->gameObject().getComponentInChildren<kw::Text>(true)->text);
  EXPECT_EQ(labels.size(), 15u);
  for (const char* hidden : {"Amazon", "Smaato", "TapJoy"})
    EXPECT_EQ(std::count(labels.begin(), labels.end(), hidden), 0) << hidden;
  EXPECT_EQ(labels.front(), "AdColony");
  EXPECT_EQ(labels.back(), "Vungle");

  s.ads()->DisplayGDPR();
  // The partner buttons are on the third step, so the test walks there through the first two.
  s.press("ZezoDuvuz/GdprManager/Canvas/Step1/bS1No");
  s.press("ZezoDuvuz/GdprManager/Canvas/Step2/bS2Next");
  ASSERT_TRUE(s.press("ZezoDuvuz/GdprManager/Canvas/Step3/Partners/Tenjin"));
  EXPECT_EQ(kw::Browser::of(*s.engine)->opened(), std::vector<std::string>{"https://www.tenjin.com/privacy/"});
  // Opening a partner's page leaves the dialog where it was, so the player can go on with the
  // settings.
  EXPECT_TRUE(gdpr->step3->activeSelf());

  for (auto& t : gdpr->texts) {
    // Each text of the dialog must have its placeholder replaced. The check on the first one below
    // makes sure the product name was put in, not just the marker removed.
    EXPECT_EQ(t->text.find("[GAME]"), std::string::npos) << t->text;
  }
  EXPECT_NE(gdpr->texts[0]->text.find("Knitwalk"), std::string::npos) << gdpr->texts[0]->text;
}

// -- rate dialog ----------------------------------------------------------------------------

TEST(RateDialog, StarsLaterAndRate) {
  // The config names no store id, and the test expects the app's own identifier in its place, both
  // here and in the store address opened at the end.
  AdsScene s(R"({"RateBoxShow": true})");
  s.load();
  s.frames(1);
  RateManager* rate = s.qv()->rateManager.get();
  EXPECT_FALSE(rate->IsShow());
  EXPECT_EQ(rate->storeId(), s.engine->app().identifier);

  rate->Show(false);
  ASSERT_TRUE(rate->IsShow());
  EXPECT_EQ(rate->tTitle->text, "Enjoying Knitwalk?");
  EXPECT_FALSE(s.press("ZezoDuvuz/RateManager/Popup/Panel/bRate")) << "no stars chosen yet";
  // "Later" closes the popup without opening the store and does not count as a rating, so the
  // finished game below can bring it up again.
  ASSERT_TRUE(s.press("ZezoDuvuz/RateManager/Popup/Panel/bLater"));
  EXPECT_FALSE(rate->IsShow());
  EXPECT_TRUE(kw::Browser::of(*s.engine)->opened().empty());

  rate->OnGameFinished(true);
  ASSERT_TRUE(rate->IsShow());
  s.press("ZezoDuvuz/RateManager/Popup/Panel/Star4");
  EXPECT_EQ(rate->rating(), 4);
  ASSERT_TRUE(s.press("ZezoDuvuz/RateManager/Popup/Panel/bRate"));
  EXPECT_FALSE(rate->IsShow());
  EXPECT_EQ(kw::Browser::of(*s.engine)->opened(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=" + s.engine->app().identifier});

  rate->Show(false);  // rated: not asked again
  EXPECT_FALSE(rate->IsShow());
  // Passing true opens the popup even after a rating, where false respects it.
  rate->Show(true);
  EXPECT_TRUE(rate->IsShow());
}

// -- creatives from the game server -----------------------------------------------------------

TEST(HouseAdNetwork, ServerCreativesComeAfterThoseOfContent) {
  nettest::StubServer server;
  // Two creatives are served, but the one with an unknown format must be dropped. Three from the
  // content plus one accepted make the four that the loop waits for.
  server.reply(200, R"({"creatives": [
      {"id": "srv-full", "format": "fullscreen", "title": "Served", "link": "https://example.com/a"},
      {"id": "srv-odd", "format": "video", "title": "Unknown format"}]})");
  AdsScene s(R"({"AndroidInterstitial": "inter-1", "ServerDevMode": true, "gameQvId": "knitwalk",
                 "ServerDevUrl": ")" +
             server.base() + R"(/v"})");
  s.load();
  // The reply comes over a real socket while the frames run on simulated time, so each pass also
  // sleeps. The limit of 300 passes, at least 0.6 s of sleep, ends the wait if the creative never
  // arrives.
  for (int i = 0; i < 300 && s.network()->creatives().size() < 4; ++i) {
    s.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::string> ids;
  for (const auto& c : s.network()->creatives()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"yarn-rush", "purr-park", "yarn-rush-banner", "srv-full"}));
  int houseRequests = 0;
  // The configured address ends in "/v" and the request starts with "/v6", so the client appends
  // the version number itself. Each match adds 1, and the total shows the list is fetched once.
  for (const auto& r : server.requests()) houseRequests += r.head.starts_with("GET /v6/ads/house?&game_key=knitwalk&");
  EXPECT_EQ(houseRequests, 1);
}

TEST(HouseAdNetwork, FailingCreativeServerLeavesTheContentsServing) {
  nettest::StubServer server;
  server.reply(500, "down");
  AdsScene s(R"({"AndroidInterstitial": "inter-1", "ServerDevMode": true, "gameQvId": "knitwalk",
                 "ServerDevUrl": ")" +
             server.base() + R"(/v"})");
  s.load();
  // A failed fetch leaves the creative list as it was, so there is no count to wait for. The log
  // line is the sign that the failure was handled.
  for (int i = 0; i < 300 && !kw::log::contains("[HouseAds] server creatives"); ++i) {
    s.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Checked again because the loop also ends when its passes run out.
  EXPECT_TRUE(kw::log::contains("[HouseAds] server creatives"));
  EXPECT_EQ(s.network()->creatives().size(), 3u);
  // Time for init and load, to show that an interstitial still becomes ready from the three
  // creatives of the content.
  s.seconds(0.5);
  EXPECT_TRUE(s.network()->isInterstitialReady("inter-1"));
}
