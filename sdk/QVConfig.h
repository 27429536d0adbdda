#pragma once
// The SDK configuration: the game's server key, ad unit identifiers, feature switches, the
// A/B-test setup, log categories. Stored as the JSON resource "QVConfigData"; the --config
// file of the command line overrides its fields. Unset texts are null.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"
#include "sdk/QVLogCategories.h"

namespace Quorvel::ZezoDuvuz {

class QVConfig {
 public:
  static inline const std::string VERSION = "1.34.0";

  struct Notification {
    std::optional<std::string> key;
    std::optional<std::string> title;
    std::optional<std::string> message;
    int minutes = 0;
    bool repeats = false;
    bool optionAlert = true;
    bool optionSound = true;
    bool optionBadge = true;
    int numberBadge = 0;
    template <class V>
    void fields(V& v) {
      v("key", key);
      v("title", title);
      v("message", message);
      v("minutes", minutes);
      v("repeats", repeats);
      v("optionAlert", optionAlert);
      v("optionSound", optionSound);
      v("optionBadge", optionBadge);
      v("numberBadge", numberBadge);
    }
  };

  std::optional<std::string> gameQvId;
  bool Vibration = false;
  bool VibrationDebugLog = false;
  bool SoundEffect = false;
  bool SoundMusic = false;
  bool NotifAuthorizationAlert = true;
  bool NotifAuthorizationBadge = true;
  bool NotifAuthorizationSound = true;
  std::optional<std::vector<Notification>> NotificationsAuto;
  int ABVersion = 1;
  std::string ABForcedSample = "";
  std::vector<std::string> ABSamples;
  bool ABDebugLog = true;
  bool RateBoxShow = false;
  bool BannerDisplayOnInit = true;
  bool BannerDisplayOnInitEditor = true;
  float InterstitialInterval = 20.0f;  ///< s between interstitials
  QVLogCategories activeLogs = static_cast<QVLogCategories>(0);
  std::optional<std::string> Name;
  std::optional<std::string> FbAppId;
  std::optional<std::string> FbClientToken;
  std::string appleId = "";
  bool MmpAdjust = true;
  std::optional<std::string> MmpAdjustAppToken;
  bool MmpTenjin = true;
  std::string AdMobAndroidAppId = "";
  std::string AdMobIosAppId = "";
  std::optional<std::string> IosInterstitial, IosRewarded, IosBanner;
  std::optional<std::string> AndroidInterstitial, AndroidRewarded, AndroidBanner;
  std::optional<std::string> AmazonIosAppID, AmazonIosInterstitial, AmazonIosRewarded, AmazonIosBanner;
  std::optional<std::string> AmazonAndroidAppID, AmazonAndroidInterstitial, AmazonAndroidRewarded, AmazonAndroidBanner;
  /// Production base address of the game server, https only, ending in the path prefix
  /// "v" (the API version follows it); null: nothing is sent.
  std::optional<std::string> ServerUrl;
  /// Requests go to `ServerDevUrl` instead (development servers).
  bool ServerDevMode = false;
  /// Development base address: plain http is allowed, to the local machine only.
  std::string ServerDevUrl = "http://127.0.0.1:3000/v";
  /// Secrets of the ad-mediation service and the second attribution service; kept out of
  /// logs and dumps. Null: the service runs without (the house network needs none).
  std::optional<std::string> AdsSdkKey, TenjinApiKey;
  /// The maker's privacy-policy page, opened where consent rules do not apply.
  std::string DataPrivacyUrl = "https://quorvel.com/privacy";

  /// The platform's unique device identifier.
  std::string deviceKey() const;
  /// The application's package identifier.
  std::string GetAndroidId() const;
  /// "[ZezoDuvuz][CONFIG]" + msg, as a warning, in development builds only: a configuration
  /// value that cannot be used leaves its feature off.
  void LogWarning(std::string_view msg) const;
  /// The same line for a feature the configuration leaves out on purpose (no ad keys, no
  /// Facebook id, no server): information, not a warning, and in development builds only.
  void LogNotConfigured(std::string_view msg) const;

  /// The configuration "QVConfigData" of the resource store (null when absent).
  static std::shared_ptr<QVConfig> Create(kw::Resources& resources);

  template <class V>
  void fields(V& v) {
    v("gameQvId", gameQvId);
    v("Vibration", Vibration);
    v("VibrationDebugLog", VibrationDebugLog);
    v("SoundEffect", SoundEffect);
    v("SoundMusic", SoundMusic);
    v("NotifAuthorizationAlert", NotifAuthorizationAlert);
    v("NotifAuthorizationBadge", NotifAuthorizationBadge);
    v("NotifAuthorizationSound", NotifAuthorizationSound);
    v("NotificationsAuto", NotificationsAuto);
    v("ABVersion", ABVersion);
    v("ABForcedSample", ABForcedSample);
    v("ABSamples", ABSamples);
    v("ABDebugLog", ABDebugLog);
    v("RateBoxShow", RateBoxShow);
    v("BannerDisplayOnInit", BannerDisplayOnInit);
    v("BannerDisplayOnInitEditor", BannerDisplayOnInitEditor);
    v("InterstitialInterval", InterstitialInterval);
    v("activeLogs", activeLogs);
    v("Name", Name);
    v("FbAppId", FbAppId);
    v("FbClientToken", FbClientToken);
    v("appleId", appleId);
    v("MmpAdjust", MmpAdjust);
    v("MmpAdjustAppToken", MmpAdjustAppToken);
    v("MmpTenjin", MmpTenjin);
    v("AdMobAndroidAppId", AdMobAndroidAppId);
    v("AdMobIosAppId", AdMobIosAppId);
    v("IosInterstitial", IosInterstitial);
    v("IosRewarded", IosRewarded);
    v("IosBanner", IosBanner);
    v("AndroidInterstitial", AndroidInterstitial);
    v("AndroidRewarded", AndroidRewarded);
    v("AndroidBanner", AndroidBanner);
    v("AmazonIosAppID", AmazonIosAppID);
    v("AmazonIosInterstitial", AmazonIosInterstitial);
    v("AmazonIosRewarded", AmazonIosRewarded);
    v("AmazonIosBanner", AmazonIosBanner);
    v("AmazonAndroidAppID", AmazonAndroidAppID);
    v("AmazonAndroidInterstitial", AmazonAndroidInterstitial);
    v("AmazonAndroidRewarded", AmazonAndroidRewarded);
    v("AmazonAndroidBanner", AmazonAndroidBanner);
    v("ServerUrl", ServerUrl);
    v("ServerDevMode", ServerDevMode);
    v("ServerDevUrl", ServerDevUrl);
    v("AdsSdkKey", AdsSdkKey);
    v("TenjinApiKey", TenjinApiKey);
    v("DataPrivacyUrl", DataPrivacyUrl);
  }
};

/// Text of an optional configuration string; "" when unset.
inline const std::string& text(const std::optional<std::string>& s) {
  static const std::string empty;
  return s ? *s : empty;
}

}  // namespace Quorvel::ZezoDuvuz

namespace kw {
template <>
struct ResourceTraits<Quorvel::ZezoDuvuz::QVConfig> {
  static std::vector<std::string> extensions() { return {".json", ".jsonc"}; }
  /// Reads the record, then applies the fields of the engine's --config file over it.
  static std::shared_ptr<Quorvel::ZezoDuvuz::QVConfig> load(const std::filesystem::path& file, std::string_view path,
                                                            Resources& store, std::string& error);
};
}  // namespace kw
