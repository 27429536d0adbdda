#pragma once
// The ads controller: interstitial, rewarded and banner ads through the platform's
// ad-mediation service. It decides when an interstitial may show (the first request of a
// run only arms them, then a real-time countdown between them and none while the rate
// popup is open), freezes the game and pauses the music while a full-screen ad is on
// screen, keeps the formats loaded with retries, passes the ads consent on, and reports
// every ad event to analytics and the persisted counters. Without any configured ad unit
// nothing of this starts.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/GameObject.h"
#include "platform/ads/AdMediation.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class AdsManager : public BaseManager {
 public:
  /// Both set from the configuration when the ads start.
  static inline std::string DATA_PRIVACY_URL = "https://quorvel.com/privacy";
  /// Secret of the ad-mediation service; never logged.
  static inline std::string SDK_KEY;

  bool isConsentFlowShown = false;        ///< never set on this platform
  int consentFlowStatus = 0;              ///< never set on this platform
  kw::Ref<kw::GameObject> iInterstitial;  ///< overlay while a delayed interstitial is pending
  kw::Ref<kw::GameObject> iLoader;        ///< spinner on that overlay
  kw::Ref<kw::GameObject> iBanner;        ///< backdrop behind a visible banner
  bool rewardedVisible = false;
  bool interstitialVisible = false;
  std::function<void(bool)> aRewarded;
  std::function<void()> aInterstitial;
  float delayInterstitialOverride = -1.0f;  ///< s; 0 or more replaces InterstitialInterval

  float delayInterstitial() const { return _delayInterstitial; }

  /// Asks for an interstitial. When none is due (first request of the run, countdown,
  /// rate popup open, nothing loaded) runs `action` at once and answers false; otherwise
  /// shows one after `delai` seconds (at once when not positive) and runs `action` when
  /// it closes.
  bool ShowInterstitial(std::function<void()> action, float delai, bool force);
  bool IsInterstitial(bool force) const;
  bool IsRewardBasedVideo() const;
  /// Without a rewarded ad ready the action hears false at once; otherwise it hears
  /// whether the ad was watched to the end when it closes.
  bool ShowRewarded(std::function<void(bool)> action);
  void HideBanner(bool hide);
  /// The data-privacy button: the consent dialog where consent rules apply, else the
  /// privacy-policy page.
  void DisplayGDPR();
  bool IsInterstitialOrRewardedVisible() const { return rewardedVisible || interstitialVisible; }
  AnalyticsManager::AdData OnAdRevenuePaidEvent(const std::string& adUnitId, const kw::AdInfo& adInfo) const;
  void TimeScaleOff();
  void TimeScaleOn();
  std::string GetAppTrackingStatus() const { return ""; }
  void InitializeInterstitialAds();
  void InitializeRewardedAds();
  /// The settings panel's hidden gesture: the mediation service's debugger screen.
  void ShowMediationDebugger();

  // -- read by tests and the mediation debugger ---------------------------------------
  bool started() const { return _started; }
  bool bannerHidden() const { return _bannerHide; }
  bool hasDataPrivacy() const { return _hasDataPrivacy; }
  bool canDisplayInterstitial() const { return _canDisplayInterstitial; }
  /// The mediation service of this engine (null in an engine without one).
  kw::AdMediation* mediation() const;

 protected:
  void awake() override;
  void update() override;

 private:
  void InitMax();
  void OnSdkInitializedEvent(const kw::AdSdkConfiguration& configuration);
  void InitConsentAndAds();
  void InitConsent();
  void InitAds();
  void InitializeBannerAds();
  void CreateMaxBanner();
  void LoadInterstitial();
  void LoadRewardedAd();
  void _ShowInterstitial();
  float GetInterstitialDelay() const;
  void LoaderRotate();
  std::string GetInterstitialKey() const;
  std::string GetRewardedKey() const;
  std::string GetBannerKey() const;
  void OnAdRevenuePaidEventAshvale(const std::string&, const kw::AdInfo&) {}
  void OnInterstitialDisplayed();
  void OnInterstitialHidden();
  void OnInterstitialDisplayFailed();
  void OnRewardedDisplayFailed();
  void OnRewardedDisplayed();
  void OnRewardedHidden();
  // Hooks for an additional ad network; nothing uses them on this platform.
  void InitAmazon() {}
  void RequestAmazonBanner() {}
  std::string GetAmazonAppID() const;
  std::string GetAmazonInterstitialKey() const;
  std::string GetAmazonRewardedKey() const;
  std::string GetAmazonBannerKey() const;

  bool _finishRewarded = false;
  float _delayInterstitial = 0.0f;  ///< s of real time until the next interstitial
  bool _isEnableRewarded = false;
  bool _isEnableInterstitial = false;
  bool _isEnableBanner = false;
  bool _bannerHide = true;
  bool _hasDataPrivacy = false;
  bool _canDisplayInterstitial = false;
  std::optional<kw::AdSdkConfiguration> _sdkConfiguration;
  float _onDisplayTimeScale = 1.0f;
  std::map<std::string, double> _tooSmallRevenuesAV;
  bool _started = false;
};

}  // namespace Quorvel::ZezoDuvuz
