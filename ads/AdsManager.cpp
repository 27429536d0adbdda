#include "ads/AdsManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "sdk/MmpManager.h"
#include "sdk/QVManager.h"
#include "sdk/RateManager.h"

namespace Quorvel::ZezoDuvuz {

void AdsManager::awake() {
  BaseManager::awake();
  if (iBanner) iBanner->setActive(false);
  if (iInterstitial) iInterstitial->setActive(false);
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  const QVConfig& config = *qv->qvConfig;
  if (text(config.AndroidInterstitial).empty() && text(config.AndroidRewarded).empty() &&
      text(config.AndroidBanner).empty()) {
    config.LogWarning("[Ads] not init");
    return;
  }
  if (qv->mmpManager) qv->mmpManager->Init();
  // The ad-mediation SDK is not part of this build: no format is ever set up.
  kw::log::warning("[Ads] the ad-mediation SDK is not available in this build; no ads are shown", this);
}

float AdsManager::GetInterstitialDelay() const {
  if (delayInterstitialOverride >= 0.0f) return delayInterstitialOverride;
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? qv->qvConfig->InterstitialInterval : 20.0f;
}

void AdsManager::update() {
  // Real time, so the countdown runs on while a full-screen ad freezes the game.
  if (_delayInterstitial > 0.0f) _delayInterstitial -= engine().time().unscaledDeltaTime;
}

bool AdsManager::IsInterstitial(bool force) const {
  if (!_canDisplayInterstitial || !_isEnableInterstitial) return false;
  if (!(_delayInterstitial <= 0.0f || force)) return false;
  QVManager* qv = qvManager();
  if (qv && qv->rateManager && qv->rateManager->IsShow()) return false;
  return false;  // nothing is ever loaded without the ad-mediation SDK
}

bool AdsManager::ShowInterstitial(std::function<void()> action, float /*delai*/, bool force) {
  if (!IsInterstitial(force)) {
    // The first request of every run only arms interstitials.
    _canDisplayInterstitial = true;
    if (action) action();
    return false;
  }
  // Unreachable until the ad-mediation SDK sets up the interstitial format; the ads work
  // adds the overlay, the music pause and the display here.
  aInterstitial = std::move(action);
  return true;
}

bool AdsManager::ShowRewarded(std::function<void(bool)> action) {
  aRewarded = action;
  if (!IsRewardBasedVideo()) {
    if (action) action(false);
    return false;
  }
  return true;
}

void AdsManager::HideBanner(bool hide) {
  if (!_isEnableBanner) {
    QVManager* qv = qvManager();
    if (qv && qv->qvConfig) qv->qvConfig->LogWarning("[Ads] not init");
    return;
  }
  _bannerHide = hide;
  if (iBanner) iBanner->setActive(!hide);
}

// Without the ad-mediation SDK there is neither a consent dialog nor a debugger to open.
void AdsManager::DisplayGDPR() {
  kw::log::warning("[Ads] data privacy: the ad-mediation SDK is not available in this build", this);
}

void AdsManager::ShowMediationDebugger() {
  kw::log::warning("[Ads] the mediation debugger is not available in this build", this);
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
