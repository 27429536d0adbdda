/*
 * Drives three ad formats through one mediation service by callbacks. awake() checks the
 * configuration and calls InitMax(); when the service reports that it is ready, consent is passed
 * on and each format with a key subscribes to its events and creates or loads its first ad. A show
 * request stores the caller's action, and the hidden or display-failed event later runs it, so the
 * caller gets its answer whichever way the ad ends. Interstitial and rewarded ads share
 * _onDisplayTimeScale and the music pause, while update() counts down to the next interstitial.
 */
#include "ads/AdsManager.h"

#include "audio/SoundManager.h"
#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/services/Browser.h"
#include "sdk/GdprManager.h"
#include "sdk/MmpManager.h"
#include "sdk/QVManager.h"
#include "sdk/RateManager.h"
#include "sdk/RequestManager.h"
#include "sdk/TenjinManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

AnalyticsManager* analytics(QVManager* qv) { return qv ? qv->analyticsManager.get() : nullptr; }

void pauseMusic(QVManager* qv) {
  if (qv && qv->soundManager) qv->soundManager->PauseMusic();
}
void unPauseMusic(QVManager* qv) {
  if (qv && qv->soundManager) qv->soundManager->UnPauseMusic();
}

}  // namespace

kw::AdMediation* AdsManager::mediation() const { return engine().system<kw::AdMediation>(); }

// An empty key means the format is not configured: the matching Initialize method returns before
// it subscribes or loads anything, and so its enable flag stays false. The rewarded and banner
// getters follow the same rule.
std::string AdsManager::GetInterstitialKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AndroidInterstitial) : std::string();
}
std::string AdsManager::GetRewardedKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AndroidRewarded) : std::string();
}
std::string AdsManager::GetBannerKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AndroidBanner) : std::string();
}

std::string AdsManager::GetAmazonAppID() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AmazonAndroidAppID) : std::string();
}
std::string AdsManager::GetAmazonInterstitialKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AmazonAndroidInterstitial) : std::string();
}
std::string AdsManager::GetAmazonRewardedKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AmazonAndroidRewarded) : std::string();
}
std::string AdsManager::GetAmazonBannerKey() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? text(qv->qvConfig->AmazonAndroidBanner) : std::string();
}

void AdsManager::awake() {
  BaseManager::awake();
  if (iBanner) iBanner->setActive(false);
  if (iInterstitial) iInterstitial->setActive(false);
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  // One key is enough to start; the formats without one drop out later, in their own Initialize
  // methods. With none, _started stays false and the mediation service is not touched.
  if (GetInterstitialKey().empty() && GetRewardedKey().empty() && GetBannerKey().empty()) {
    qv->qvConfig->LogNotConfigured("[Ads] not init");
    return;
  }
  SDK_KEY = text(qv->qvConfig->AdsSdkKey);
  DATA_PRIVACY_URL = qv->qvConfig->DataPrivacyUrl;
  // Set before mmpManager->Init(), so that the attribution services find the key when they start.
  TenjinManager::API_KEY = text(qv->qvConfig->TenjinApiKey);
  if (qv->mmpManager) qv->mmpManager->Init();
  InitMax();
}

void AdsManager::InitMax() {
  kw::AdMediation* sdk = mediation();
  if (!sdk) {
    kw::log::error("[Ads] no ad-mediation service in this engine", this);
    return;
  }
  _started = true;
  // Subscribed before initializeSdk(), so the event is not missed even if the service answers
  // during that call. The key, user id and log setting also go in first, to be there when it
  // starts.
  sdk->onSdkInitialized.add(*this, [this](const kw::AdSdkConfiguration& c) { OnSdkInitializedEvent(c); });
  QVManager* qv = qvManager();
  sdk->setSdkKey(SDK_KEY);
  sdk->setUserId(qv && qv->qvConfig ? qv->qvConfig->deviceKey() : std::string());
  sdk->setVerboseLogging(qv && qv->qvConfig && hasFlag(qv->qvConfig->activeLogs, QVLogCategories::ApplovinMax));
  sdk->initializeSdk();
}

void AdsManager::OnSdkInitializedEvent(const kw::AdSdkConfiguration& configuration) {
  _sdkConfiguration = configuration;
  if (configuration.consentDialogState == kw::AdSdkConfiguration::ConsentDialogState::Applies) _hasDataPrivacy = true;
  // The house network also serves the game server's creatives, after those of content.
  QVManager* qv = qvManager();
  // The cast gives null when the mediation service is of another kind, and then no creatives are
  // added. This comes before InitAds(), so that the source is known when the first ads are loaded.
  if (auto* house = dynamic_cast<kw::HouseAdNetwork*>(mediation());
      house && qv && qv->requestManager && qv->requestManager->HasServer())
    house->addCreativeSource(qv->requestManager->GetUrl("ads/house", ""));
  // Consent goes first because InitAds() starts loading ads at once, and those first loads should
  // already carry the player's choice.
  InitConsent();
  InitAds();
}

void AdsManager::InitConsentAndAds() {
  InitConsent();
  InitAds();
}

void AdsManager::InitConsent() {
  kw::AdMediation* sdk = mediation();
  QVManager* qv = qvManager();
  if (!sdk) return;
  sdk->setHasUserConsent(qv && qv->dataManager ? qv->dataManager->GetGdprAds() : true);
  sdk->setIsAgeRestrictedUser(false);
}

void AdsManager::InitAds() {
  QVManager* qv = qvManager();
  _tooSmallRevenuesAV = qv && qv->dataManager ? qv->dataManager->GetAshvaleRevenue() : std::map<std::string, double>{};
  InitializeBannerAds();
  InitializeInterstitialAds();
  InitializeRewardedAds();
}

// -- banner -----------------------------------------------------------------------------

void AdsManager::InitializeBannerAds() {
  kw::AdMediation* sdk = mediation();
  if (!sdk || GetBannerKey().empty()) return;
  // Raised before HideBanner() is called further down, which refuses to work and only logs while
  // this flag is false.
  _isEnableBanner = true;
  CreateMaxBanner();
  sdk->banner.onClicked.add(*this, [this](const std::string&, const kw::AdInfo&) {
    if (AnalyticsManager* a = analytics(qvManager())) a->BannerClick();
  });
  // Every load, refreshes included, counts one show.
  sdk->banner.onLoaded.add(*this, [this](const std::string&, const kw::AdInfo&) {
    if (AnalyticsManager* a = analytics(qvManager())) a->BannerShow();
  });
  sdk->banner.onRevenuePaid.add(*this, [this](const std::string& id, const kw::AdInfo& info) {
    QVManager* qv = qvManager();
    if (qv && qv->analyticsManager)
      qv->analyticsManager->GetSession().ads_banner.push_back(OnAdRevenuePaidEvent(id, info));
  });
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && qv->qvConfig->BannerDisplayOnInit) HideBanner(false);
  sdk->banner.onRevenuePaid.add(
      *this, [this](const std::string& id, const kw::AdInfo& info) { OnAdRevenuePaidEventAshvale(id, info); });
}

void AdsManager::CreateMaxBanner() {
  kw::AdMediation* sdk = mediation();
  sdk->createBanner(GetBannerKey());
  sdk->setBannerPlacement(GetBannerKey(), "MY_BANNER_PLACEMENT");
}

// Passing false shows the banner. _bannerHide changes only when the call gets past the guard, so
// DisplayGDPR() can rely on it to tell whether a banner was on.
void AdsManager::HideBanner(bool hide) {
  kw::AdMediation* sdk = mediation();
  if (!_isEnableBanner || !sdk) {
    QVManager* qv = qvManager();
    if (qv && qv->qvConfig) qv->qvConfig->LogNotConfigured("[Ads] not init");
    return;
  }
  _bannerHide = hide;
  if (hide)
    sdk->hideBanner(GetBannerKey());
  else
    sdk->showBanner(GetBannerKey());
  if (iBanner) iBanner->setActive(!hide);
}

// -- interstitial -----------------------------------------------------------------------

float AdsManager::GetInterstitialDelay() const {
  // The default of -1 falls through to the configuration, while 0 counts as an override and means
  // no wait at all; without a configuration the wait is 20 seconds.
  if (delayInterstitialOverride >= 0.0f) return delayInterstitialOverride;
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? qv->qvConfig->InterstitialInterval : 20.0f;
}

void AdsManager::InitializeInterstitialAds() {
  kw::AdMediation* sdk = mediation();
  if (!sdk || GetInterstitialKey().empty()) return;
  _isEnableInterstitial = true;
  // The countdown starts full, so even after the arming request an unforced interstitial waits out
  // one whole interval from here.
  _delayInterstitial = GetInterstitialDelay();
  kw::AdUnitEvents& e = sdk->interstitial;
  e.onLoaded.add([](const std::string&, const kw::AdInfo&) {});
  // The delayed retry belongs to this manager too: it never runs once the manager is gone.
  e.onLoadFailed.add(*this, [this](const std::string&, const kw::AdError&) {
    // A failed retry raises the same event again, so loading is tried every two seconds or so
    // until it succeeds.
    invokeNamed("LoadInterstitial", 2.0f, [this] { LoadInterstitial(); });
  });
  e.onDisplayFailed.add(*this, [this](const std::string&, const kw::AdError&, const kw::AdInfo&) {
    LoadInterstitial();
    OnInterstitialDisplayFailed();
  });
  e.onHidden.add(*this, [this](const std::string&, const kw::AdInfo&) { OnInterstitialHidden(); });
  e.onDisplayed.add(*this, [this](const std::string&, const kw::AdInfo&) { OnInterstitialDisplayed(); });
  e.onClicked.add(*this, [this](const std::string&, const kw::AdInfo&) {
    if (AnalyticsManager* a = analytics(qvManager())) a->InterstitialClick();
  });
  e.onRevenuePaid.add(*this, [this](const std::string& id, const kw::AdInfo& info) {
    QVManager* qv = qvManager();
    if (qv && qv->analyticsManager)
      qv->analyticsManager->GetSession().ads_interstitial.push_back(OnAdRevenuePaidEvent(id, info));
  });
  e.onRevenuePaid.add(*this,
                      [this](const std::string& id, const kw::AdInfo& info) { OnAdRevenuePaidEventAshvale(id, info); });
  LoadInterstitial();
}

void AdsManager::LoadInterstitial() {
  if (kw::AdMediation* sdk = mediation()) sdk->loadInterstitial(GetInterstitialKey());
}

// force skips the countdown and nothing else: arming, the enable flag, the rate popup and
// readiness still count. With 5 seconds left, IsInterstitial(false) is false, and
// IsInterstitial(true) goes on to the remaining tests.
bool AdsManager::IsInterstitial(bool force) const {
  if (!_canDisplayInterstitial) return false;
  if (!_isEnableInterstitial) return false;
  if (!(_delayInterstitial <= 0.0f || force)) return false;
  QVManager* qv = qvManager();
  if (qv && qv->rateManager && qv->rateManager->IsShow()) return false;
  kw::AdMediation* sdk = mediation();
  return sdk && sdk->isInterstitialReady(GetInterstitialKey());
}

bool AdsManager::ShowInterstitial(std::function<void()> action, float delai, bool force) {
  if (!IsInterstitial(force)) {
    // The first request of every run only arms interstitials.
    _canDisplayInterstitial = true;
    if (action) action();
    return false;
  }
  // A delay of 0 also switches the overlay on, though the ad is asked for in this same call; only
  // a negative one leaves it off. The hidden and display-failed handlers switch it off again.
  if (iInterstitial) iInterstitial->setActive(delai >= 0.0f);
  pauseMusic(qvManager());
  // Stored before the ad is asked for, because the display-failed event may come during that call
  // and needs the action.
  aInterstitial = std::move(action);
  if (delai > 0.0f) {
    invokeNamed("_ShowInterstitial", delai, [this] { _ShowInterstitial(); });
  } else {
    _ShowInterstitial();
  }
  return true;
}

void AdsManager::_ShowInterstitial() {
  if (kw::AdMediation* sdk = mediation()) sdk->showInterstitial(GetInterstitialKey());
}

void AdsManager::OnInterstitialDisplayed() {
  interstitialVisible = true;
  // The scale in force is saved and not assumed to be 1, so a game that was slowed or paused
  // returns to that state when the ad closes.
  _onDisplayTimeScale = engine().time().timeScale;
  engine().time().timeScale = 0.0f;
  QVManager* qv = qvManager();
  if (AnalyticsManager* a = analytics(qv)) a->InterstitialShow();
  if (qv && qv->dataManager) qv->dataManager->IncrementInterstitialsNb();
}

void AdsManager::OnInterstitialHidden() {
  interstitialVisible = false;
  // Time runs again before the action is called, so whatever the action starts is not frozen.
  engine().time().timeScale = _onDisplayTimeScale;
  LoadInterstitial();
  unPauseMusic(qvManager());
  if (iInterstitial) iInterstitial->setActive(false);
  // Moved out first: the action may ask for the next interstitial.
  std::function<void()> action = std::move(aInterstitial);
  aInterstitial = nullptr;
  if (action) action();
  // Restarted last, so the full interval runs from the close of this ad; a request made inside the
  // action is still judged by the old countdown.
  _delayInterstitial = GetInterstitialDelay();
}

// The ad never came on screen: without this the music would stay paused and the button
// that asked for the ad would never do its work.
void AdsManager::OnInterstitialDisplayFailed() {
  // While an ad is on screen the stored action belongs to it, and OnInterstitialHidden() will run
  // it. Otherwise the time scale was not changed and needs no restoring, and the countdown is left
  // alone, so the next request may try again without a new wait.
  if (interstitialVisible) return;
  unPauseMusic(qvManager());
  if (iInterstitial) iInterstitial->setActive(false);
  std::function<void()> action = std::move(aInterstitial);
  aInterstitial = nullptr;
  if (action) action();
}

// -- rewarded ---------------------------------------------------------------------------

void AdsManager::InitializeRewardedAds() {
  kw::AdMediation* sdk = mediation();
  if (!sdk || GetRewardedKey().empty()) return;
  _isEnableRewarded = true;
  kw::AdUnitEvents& e = sdk->rewarded;
  e.onLoaded.add([](const std::string&, const kw::AdInfo&) {});
  // Only noted here; the caller hears of it when the ad closes, through OnRewardedHidden().
  e.onReceivedReward.add(*this, [this](const std::string&, const kw::AdInfo&) { _finishRewarded = true; });
  e.onHidden.add(*this, [this](const std::string&, const kw::AdInfo&) { OnRewardedHidden(); });
  e.onLoadFailed.add(*this, [this](const std::string&, const kw::AdError&) {
    invokeNamed("LoadRewardedAd", 2.0f, [this] { LoadRewardedAd(); });
  });
  e.onDisplayFailed.add(*this, [this](const std::string&, const kw::AdError&, const kw::AdInfo&) {
    LoadRewardedAd();
    OnRewardedDisplayFailed();
  });
  e.onDisplayed.add(*this, [this](const std::string&, const kw::AdInfo&) { OnRewardedDisplayed(); });
  e.onClicked.add(*this, [this](const std::string&, const kw::AdInfo&) {
    if (AnalyticsManager* a = analytics(qvManager())) a->RewardedClick();
  });
  e.onRevenuePaid.add(*this, [this](const std::string& id, const kw::AdInfo& info) {
    QVManager* qv = qvManager();
    if (qv && qv->analyticsManager)
      qv->analyticsManager->GetSession().ads_rewarded.push_back(OnAdRevenuePaidEvent(id, info));
  });
  e.onRevenuePaid.add(*this,
                      [this](const std::string& id, const kw::AdInfo& info) { OnAdRevenuePaidEventAshvale(id, info); });
  LoadRewardedAd();
}

void AdsManager::LoadRewardedAd() {
  if (kw::AdMediation* sdk = mediation()) sdk->loadRewardedAd(GetRewardedKey());
}

bool AdsManager::IsRewardBasedVideo() const {
  kw::AdMediation* sdk = mediation();
  return _isEnableRewarded && sdk && sdk->isRewardedAdReady(GetRewardedKey());
}

bool AdsManager::ShowRewarded(std::function<void(bool)> action) {
  aRewarded = action;
  if (!IsRewardBasedVideo()) {
    if (action) action(false);
    return false;
  }
  pauseMusic(qvManager());
  // Cleared for each showing, or a reward earned in an earlier ad would count for one that was
  // closed early.
  _finishRewarded = false;
  mediation()->showRewardedAd(GetRewardedKey());
  return true;
}

void AdsManager::OnRewardedDisplayFailed() {
  if (rewardedVisible) return;
  unPauseMusic(qvManager());
  std::function<void(bool)> action = std::move(aRewarded);
  aRewarded = nullptr;
  if (action) action(false);
}

void AdsManager::OnRewardedDisplayed() {
  rewardedVisible = true;
  _onDisplayTimeScale = engine().time().timeScale;
  engine().time().timeScale = 0.0f;
  QVManager* qv = qvManager();
  if (AnalyticsManager* a = analytics(qv)) a->RewardedShow();
  if (qv && qv->dataManager) qv->dataManager->IncrementRewardedsNb();
}

void AdsManager::OnRewardedHidden() {
  rewardedVisible = false;
  engine().time().timeScale = _onDisplayTimeScale;
  LoadRewardedAd();
  unPauseMusic(qvManager());
  // A local copy is called, because the action may itself call ShowRewarded(), which replaces
  // aRewarded while the old function is still running.
  std::function<void(bool)> action = aRewarded;
  if (action) action(_finishRewarded);
}

// -- the rest ---------------------------------------------------------------------------

AnalyticsManager::AdData AdsManager::OnAdRevenuePaidEvent(const std::string& /*adUnitId*/,
                                                          const kw::AdInfo& adInfo) const {
  AnalyticsManager::AdData data;
  data.revenue = static_cast<float>(adInfo.revenue);
  kw::AdMediation* sdk = mediation();
  data.country_code = sdk ? sdk->sdkConfiguration().countryCode : std::string();
  data.network_name = adInfo.networkName;
  data.network_placement = adInfo.networkPlacement;
  data.placement = adInfo.placement;
  data.ad_unit_id = adInfo.adUnitIdentifier;
  data.creative_id = adInfo.creativeIdentifier;
  return data;
}

// Shares one saved value with the full-screen ads, so pauses must not overlap: a second one would
// save 0, and restoring would then leave the game frozen at 0.
void AdsManager::TimeScaleOff() {
  _onDisplayTimeScale = engine().time().timeScale;
  engine().time().timeScale = 0.0f;
}

void AdsManager::TimeScaleOn() { engine().time().timeScale = _onDisplayTimeScale; }

void AdsManager::DisplayGDPR() {
  QVManager* qv = qvManager();
  if (!_hasDataPrivacy || !qv || !qv->gdprManager) {
    kw::openURL(engine(), DATA_PRIVACY_URL);
    return;
  }
  // The banner is taken down for the dialog and comes back only if it was up before; the Ref
  // covers the case that this manager is gone when the dialog closes.
  bool bannerWasVisible = false;
  if (!_bannerHide) {
    HideBanner(true);
    bannerWasVisible = true;
  }
  kw::Ref<AdsManager> self = this;
  qv->gdprManager->Show([self, bannerWasVisible] {
    if (!self) return;
    self->InitConsent();
    if (bannerWasVisible) {
      self->HideBanner(true);
      self->HideBanner(false);
    }
  });
}

void AdsManager::ShowMediationDebugger() {
  kw::log::info("[Ads] mediation debugger", this);
  if (kw::AdMediation* sdk = mediation()) sdk->showMediationDebugger();
}

void AdsManager::LoaderRotate() {
  if (!iLoader || !iLoader->activeInHierarchy()) return;
  kw::Transform& t = iLoader->transform();
  // At 60 frames a second each frame turns it by -270 / 60 = -4.5 degrees; multiplying by
  // deltaTime keeps the speed the same at other frame rates.
  t.setLocalRotation(t.localRotation() *
                     glm::angleAxis(glm::radians(-270.0f * engine().time().deltaTime), glm::vec3(0.0f, 0.0f, 1.0f)));
}

void AdsManager::update() {
  LoaderRotate();
  // Real time, so the countdown runs on while a full-screen ad freezes the game.
  if (_delayInterstitial > 0.0f) _delayInterstitial -= engine().time().unscaledDeltaTime;
}

// After the orchestrator and the attribution manager: it starts the attribution services.
KW_REGISTER_COMPONENT(AdsManager) {
  type.order(-80)
      .field("iInterstitial", &AdsManager::iInterstitial)
      .field("iLoader", &AdsManager::iLoader)
      .field("iBanner", &AdsManager::iBanner)
      .field("delayInterstitialOverride", &AdsManager::delayInterstitialOverride);
}

}  // namespace Quorvel::ZezoDuvuz
