#pragma once
// The ad-mediation service of this platform: a house-ad network that serves full-screen
// and banner creatives from content ("Ads/HouseAds"). Its fill rate, load latency,
// failure rate and revenue are settings (content "HouseAdNetwork", or set by tests before
// initialising), so every path of an ads controller can be made to happen. Timers run on
// real time: an ad's countdown goes on while the game is frozen behind it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/ads/AdMediation.h"

namespace kw {

class AdView;
class AdDebuggerView;

struct HouseAdSettings {
  float fillRate = 1.0f;                 ///< 0..1, share of loads that get an ad
  float loadLatency = 0.5f;              ///< s of real time from a load to its answer
  float displayFailureRate = 0.0f;       ///< 0..1, share of shows that fail
  double revenuePerImpression = 0.0025;  ///< USD
  float initLatency = 0.1f;              ///< s from initialise to the initialised event
  float interstitialCountdown = 5.0f;    ///< s before the close button appears
  float rewardedDuration = 10.0f;        ///< s to watch for the reward
  float bannerRefresh = 30.0f;           ///< s between banner loads
  std::string countryCode = "FR";
  bool consentRulesApply = true;  ///< the initialised event says consent rules apply
  std::string creatives = "Ads/HouseAds";
  std::string fullscreenView = "UI/AdFullscreen";
  std::string bannerView = "UI/AdBanner";
  std::string debuggerView = "UI/MediationDebugger";

  template <class V>
  void fields(V& v) {
    v("fillRate", fillRate);
    v("loadLatency", loadLatency);
    v("displayFailureRate", displayFailureRate);
    v("revenuePerImpression", revenuePerImpression);
    v("initLatency", initLatency);
    v("interstitialCountdown", interstitialCountdown);
    v("rewardedDuration", rewardedDuration);
    v("bannerRefresh", bannerRefresh);
    v("countryCode", countryCode);
    v("consentRulesApply", consentRulesApply);
    v("creatives", creatives);
    v("fullscreenView", fullscreenView);
    v("bannerView", bannerView);
    v("debuggerView", debuggerView);
  }
};

/// One advertisement: texts, a colour, an optional picture and the advertiser's address.
struct HouseCreative {
  std::string id;
  std::string format = "fullscreen";  ///< "fullscreen" or "banner"
  std::string title;
  std::string body;
  std::string cta;
  std::string color = "#3D7BD9";
  std::string image;  ///< sprite path, "" for none
  std::string link;   ///< opened on a click; http or https only

  template <class V>
  void fields(V& v) {
    v("id", id);
    v("format", format);
    v("title", title);
    v("body", body);
    v("cta", cta);
    v("color", color);
    v("image", image);
    v("link", link);
  }
};

/// A creative file or the server's "ads/house" reply.
struct CreativeList {
  std::vector<HouseCreative> creatives;
  template <class V>
  void fields(V& v) {
    v("creatives", creatives);
  }
};

class HouseAdNetwork final : public AdMediation, public EngineSystem {
 public:
  explicit HouseAdNetwork(Engine& engine);
  ~HouseAdNetwork() override;

  /// Read from content at initialise unless a test set them first.
  HouseAdSettings& settings() {
    settingsSet_ = true;
    return settings_;
  }
  void setCreatives(std::vector<HouseCreative> creatives);
  /// An address answering {"creatives": [...]}: fetched when the service initialises and
  /// served after the content's creatives, so ads work without it.
  void addCreativeSource(std::string url);
  const std::vector<HouseCreative>& creatives() const;

  // -- AdMediation --------------------------------------------------------------------
  void setSdkKey(const std::string& key) override { sdkKey_ = key; }
  void setUserId(const std::string& id) override { userId_ = id; }
  void setVerboseLogging(bool on) override { verbose_ = on; }
  void initializeSdk() override;
  bool isInitialized() const override { return initialized_; }
  void setHasUserConsent(bool consent) override { consent_ = consent; }
  void setIsAgeRestrictedUser(bool restricted) override { ageRestricted_ = restricted; }
  AdSdkConfiguration sdkConfiguration() const override;
  void loadInterstitial(const std::string& adUnit) override { load(adUnit, AdFormat::Interstitial); }
  bool isInterstitialReady(const std::string& adUnit) const override { return ready(adUnit, AdFormat::Interstitial); }
  void showInterstitial(const std::string& adUnit) override { show(adUnit, AdFormat::Interstitial); }
  void loadRewardedAd(const std::string& adUnit) override { load(adUnit, AdFormat::Rewarded); }
  bool isRewardedAdReady(const std::string& adUnit) const override { return ready(adUnit, AdFormat::Rewarded); }
  void showRewardedAd(const std::string& adUnit) override { show(adUnit, AdFormat::Rewarded); }
  void createBanner(const std::string& adUnit) override;
  void setBannerPlacement(const std::string& adUnit, const std::string& placement) override;
  void showBanner(const std::string& adUnit) override;
  void hideBanner(const std::string& adUnit) override;
  void showMediationDebugger() override;
  std::vector<AdUnitState> adUnits() const override;

  // -- what tests and the state dump read ----------------------------------------------
  const std::string& sdkKey() const { return sdkKey_; }
  const std::string& userId() const { return userId_; }
  bool verbose() const { return verbose_; }
  std::optional<bool> userConsent() const { return consent_; }
  /// The full-screen ad on screen, or null.
  AdView* fullscreenView() const;
  AdView* bannerView() const;
  AdDebuggerView* debuggerView() const;
  bool bannerVisible() const;
  /// Closes the full-screen ad as its close button would (only once it is shown).
  bool pressClose();
  /// Clicks the ad on screen (full-screen first, else the banner).
  bool pressAd();

  void processInput(Engine& engine) override;
  void applicationQuit(Engine& engine) override;

 private:
  struct Unit {
    std::string id;
    AdFormat format = AdFormat::Interstitial;
    std::string state = "idle";
    std::string lastError;
    std::string placement;
    int loads = 0;
    int impressions = 0;
    std::optional<HouseCreative> creative;
    bool shown = false;  ///< banners: meant to be on screen
  };
  Unit& unit(const std::string& id, AdFormat format);
  const Unit* findUnit(const std::string& id) const;
  AdUnitEvents& events(AdFormat format);
  void load(const std::string& adUnit, AdFormat format);
  bool ready(const std::string& adUnit, AdFormat format) const;
  void show(const std::string& adUnit, AdFormat format);
  void close();
  void click(const std::string& adUnit);
  void loadBanner(const std::string& adUnit);
  void showBannerView(Unit& u);
  std::optional<HouseCreative> pickCreative(AdFormat format);
  AdInfo info(const Unit& u) const;
  void after(float seconds, std::function<void()> fn);
  void readSettings();
  void fetchServerCreatives();
  void refreshDebugger();

  Engine& engine_;
  HouseAdSettings settings_;
  bool settingsSet_ = false;
  std::optional<std::vector<HouseCreative>> creatives_;
  std::string creativeSource_;
  std::map<AdFormat, size_t> nextCreative_;  ///< rotation through the creatives, per format
  Random random_;
  std::string sdkKey_, userId_;
  bool verbose_ = false;
  bool initializing_ = false;
  bool initialized_ = false;
  std::optional<bool> consent_;
  bool ageRestricted_ = false;
  std::map<std::string, Unit> units_;
  std::vector<std::string> unitOrder_;

  struct Timer {
    double due;  ///< unscaled time
    uint64_t seq;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
  uint64_t timerSeq_ = 0;

  // The full-screen ad on screen.
  std::string showingUnit_;
  double shownAt_ = 0.0;
  bool closable_ = false;
  bool rewardEarned_ = false;
  Ref<GameObject> fullscreen_;
  std::string bannerUnit_;
  Ref<GameObject> banner_;
  Ref<GameObject> debugger_;
};

}  // namespace kw
