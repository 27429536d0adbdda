#pragma once
// The SDK orchestrator: one per run, on the root of the SDK hierarchy. It links the
// managers below it, counts launches, arms the launch and retention attribution
// milestones, silences debug logging in store builds and relays each game's start and end
// to analytics and the persisted counters.
#include <memory>
#include <string>

#include "sdk/BaseManager.h"
#include "sdk/QVConfig.h"

namespace Quorvel::ZezoDuvuz {

class ABTestingManager;
class AdsManager;
class AnalyticsManager;
class FBManager;
class GdprManager;
class I18nManager;
class MmpManager;
class NoInternetManager;
class PushNotificationManager;
class RateManager;
class RequestManager;
class SettingManager;
class SoundManager;
class VibrationManager;
class QVDataManager;

class QVManager : public BaseManager {
 public:
  static inline kw::Ref<QVManager> instance;
  static inline const std::string VERSION = "0.1.0";
  static inline const std::string PLAYER_LAUNCH_COUNT = "QV_PLAYER_LAUNCH_COUNT";
  static inline const std::string PLAYER_GAME_COUNT = "QV_PLAYER_GAME_COUNT";
  static inline const std::string PLAYER_FIRST_DAY = "QV_PLAYER_FIRST_DAY";
  static inline const std::string PLAYER_RETENTION_D = "QV_PLAYER_RETENTION_D";

  bool HasGameStarted() const { return _hasGameStarted; }

  std::shared_ptr<QVConfig> qvConfig;  ///< the resource "QVConfigData", set in the scene
  kw::Ref<ABTestingManager> abTestingManager;
  kw::Ref<AdsManager> adsManager;
  kw::Ref<AnalyticsManager> analyticsManager;
  kw::Ref<FBManager> fbManager;
  kw::Ref<GdprManager> gdprManager;
  kw::Ref<I18nManager> i18nManager;
  kw::Ref<MmpManager> mmpManager;
  kw::Ref<NoInternetManager> noInternetManager;
  kw::Ref<PushNotificationManager> pushNotificationManager;
  kw::Ref<RateManager> rateManager;
  kw::Ref<RequestManager> requestManager;
  kw::Ref<SettingManager> settingManager;
  kw::Ref<SoundManager> soundManager;
  kw::Ref<VibrationManager> vibrationManager;
  kw::Ref<QVDataManager> dataManager;

  bool IsFirstTimeAppLaunched() const { return GetPlayerLaunchCount() == 1; }
  int GetPlayerLaunchCount() const;

  /// A game starts; a second start without a finish is ignored.
  void OnGameStarted(int level);
  /// The game in progress ends; without one nothing happens.
  void OnGameFinished(bool levelComplete, float score);

 protected:
  void awake() override;

 private:
  void CheckMmpLaunchCountEvent();
  void CheckMmpRetentionEvent();
  bool IsPlayerRetentionDay(int day);
  std::string GetPlayerFirstDay();
  bool IsTodayEventSent(int day) const;
  bool _hasGameStarted = false;
};

}  // namespace Quorvel::ZezoDuvuz
