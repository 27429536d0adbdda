#pragma once
// The ad-mediation service as the game's ads controller sees it: initialise with a key and
// a user id, pass consent, then load / check / show interstitial, rewarded and banner ads
// by ad unit id. Every event arrives on the main thread, in the order a mediation SDK
// gives them: loaded or load failed; then displayed (or display failed), revenue paid,
// clicked, reward received (rewarded, watched to the end), hidden.
#include <string>
#include <vector>

#include "platform/Event.h"

namespace kw {

enum class AdFormat { Interstitial, Rewarded, Banner };
const char* adFormatName(AdFormat format);

/// What the service tells about one impression.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string adFormat;  ///< "INTER", "REWARDED", "BANNER"
  std::string networkName;
  std::string networkPlacement;
  std::string placement;
  std::string creativeIdentifier;
  double revenue = 0.0;  ///< USD for this impression
};

struct AdError {
  int code = 0;  ///< 204: no fill, -1: internal, -23: display failed
  std::string message;
};

/// Reported once the service has initialised.
struct AdSdkConfiguration {
  enum class ConsentDialogState { Unknown = 0, Applies = 1, DoesNotApply = 2 };
  std::string countryCode;
  ConsentDialogState consentDialogState = ConsentDialogState::Unknown;
};

/// The events of one format, each with the ad unit id first.
struct AdUnitEvents {
  Event<const std::string&, const AdInfo&> onLoaded;
  Event<const std::string&, const AdError&> onLoadFailed;
  Event<const std::string&, const AdInfo&> onDisplayed;
  Event<const std::string&, const AdError&, const AdInfo&> onDisplayFailed;
  Event<const std::string&, const AdInfo&> onClicked;
  Event<const std::string&, const AdInfo&> onHidden;
  Event<const std::string&, const AdInfo&> onReceivedReward;  ///< rewarded only
  Event<const std::string&, const AdInfo&> onRevenuePaid;
};

/// One ad unit as the mediation debugger lists it.
struct AdUnitState {
  std::string adUnitIdentifier;
  AdFormat format = AdFormat::Interstitial;
  std::string state;      ///< "idle", "loading", "ready", "showing", "failed"
  std::string lastError;  ///< "" when none
  int loads = 0;
  int impressions = 0;
};

class AdMediation {
 public:
  virtual ~AdMediation() = default;

  Event<const AdSdkConfiguration&> onSdkInitialized;
  AdUnitEvents interstitial;
  AdUnitEvents rewarded;
  AdUnitEvents banner;

  virtual void setSdkKey(const std::string& key) = 0;
  virtual void setUserId(const std::string& id) = 0;
  virtual void setVerboseLogging(bool on) = 0;
  /// Raises onSdkInitialized later, on the main thread.
  virtual void initializeSdk() = 0;
  virtual bool isInitialized() const = 0;
  virtual void setHasUserConsent(bool consent) = 0;
  virtual void setIsAgeRestrictedUser(bool restricted) = 0;
  virtual AdSdkConfiguration sdkConfiguration() const = 0;

  virtual void loadInterstitial(const std::string& adUnit) = 0;
  virtual bool isInterstitialReady(const std::string& adUnit) const = 0;
  virtual void showInterstitial(const std::string& adUnit) = 0;
  virtual void loadRewardedAd(const std::string& adUnit) = 0;
  virtual bool isRewardedAdReady(const std::string& adUnit) const = 0;
  virtual void showRewardedAd(const std::string& adUnit) = 0;
  /// A banner at the bottom centre; it loads and refreshes by itself.
  virtual void createBanner(const std::string& adUnit) = 0;
  virtual void setBannerPlacement(const std::string& adUnit, const std::string& placement) = 0;
  virtual void showBanner(const std::string& adUnit) = 0;
  virtual void hideBanner(const std::string& adUnit) = 0;

  /// The screen listing the ad units, their load states and last errors.
  virtual void showMediationDebugger() = 0;
  virtual std::vector<AdUnitState> adUnits() const = 0;
};

}  // namespace kw
