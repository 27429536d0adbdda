#pragma once
// The ads controller. This build covers a run without any configured ad unit: the
// creation-time warning, interstitial requests that run their action at once, banners that
// report the missing set-up. The ad-mediation SDK, the countdown flow and rewarded ads come
// with the ads work (docs/todo.md).
#include <functional>

#include "platform/GameObject.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class AdsManager : public BaseManager {
 public:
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
  /// nothing loaded) runs `action` at once and answers false.
  bool ShowInterstitial(std::function<void()> action, float delai, bool force);
  bool IsInterstitial(bool force) const;
  bool IsRewardBasedVideo() const { return false; }
  /// Without a rewarded ad ready the action hears false at once.
  bool ShowRewarded(std::function<void(bool)> action);
  void HideBanner(bool hide);
  /// The data-privacy button: the consent dialog where consent rules apply, else the
  /// privacy-policy page.
  void DisplayGDPR();
  bool IsInterstitialOrRewardedVisible() const { return rewardedVisible || interstitialVisible; }
  std::string GetAppTrackingStatus() const { return ""; }
  /// The settings panel's hidden gesture: the mediation service's debugger screen.
  void ShowMediationDebugger();

 protected:
  void awake() override;
  void update() override;

 private:
  float GetInterstitialDelay() const;
  bool _finishRewarded = false;
  float _delayInterstitial = 0.0f;  ///< s of real time until the next interstitial
  bool _isEnableRewarded = false;
  bool _isEnableInterstitial = false;
  bool _isEnableBanner = false;
  bool _bannerHide = true;
  bool _canDisplayInterstitial = false;
};

}  // namespace Quorvel::ZezoDuvuz
