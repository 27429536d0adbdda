#pragma once
// Session analytics: one record per play session (device and game identification, the
// games with their outcome and duration, ad event counts and paid impressions, load time,
// frame rates, attribution data), posted as one JSON document to "analytics/session" when
// the application goes to the background or quits, and started afresh on return.
//
// A session whose upload gets no 2xx reply stays in a bounded queue on disk and is sent
// again at the next launch and on each return from the background; the server keeps each
// session `key` once, so a repeat is harmless.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class AnalyticsManager : public BaseManager {
 public:
  /// The revenue record of one paid ad impression.
  struct AdData {
    float revenue = 0.0f;
    std::optional<std::string> country_code, network_name, ad_unit_id, network_placement, placement, creative_id;
    template <class V>
    void fields(V& v) {
      v("revenue", revenue);
      v("country_code", country_code);
      v("network_name", network_name);
      v("ad_unit_id", ad_unit_id);
      v("network_placement", network_placement);
      v("placement", placement);
      v("creative_id", creative_id);
    }
  };
  /// Attribution data of the second attribution service.
  struct TenjinData {
    bool is_init = false;
    std::optional<std::string> advertising_id, ad_network, campaign_id, campaign_name, site_id, referrer,
        deferred_deeplink_url;
    bool clicked_tenjin_link = false;
    bool is_first_session = false;
    template <class V>
    void fields(V& v) {
      v("is_init", is_init);
      v("advertising_id", advertising_id);
      v("ad_network", ad_network);
      v("campaign_id", campaign_id);
      v("campaign_name", campaign_name);
      v("site_id", site_id);
      v("referrer", referrer);
      v("deferred_deeplink_url", deferred_deeplink_url);
      v("clicked_tenjin_link", clicked_tenjin_link);
      v("is_first_session", is_first_session);
    }
  };
  struct GameData {
    int level = 0;
    float score = 0.0f;
    std::string status = "START";  ///< "START", then "WIN" or "LOSE"
    int playtime = 0;              ///< ms of scaled time, 0 until set
    template <class V>
    void fields(V& v) {
      v("level", level);
      v("score", score);
      v("status", status);
      v("playtime", playtime);
    }
  };
  struct SessionData {
    // Declared so that AppData's std::optional<SessionData> is default-constructible while
    // this class is still incomplete (clang otherwise answers no and keeps that answer).
    SessionData() {}
    std::optional<std::string> key;
    bool is_first = false;
    bool is_consent_flow_shown = false;
    int consent_flow_status = 0;
    int nb_start = 0;  ///< games started minus games finished
    int nb_win = 0;
    int nb_lose = 0;
    int playtime = 0;                                  ///< ms
    int time_load = 0, time_no_ads = 0, time_ads = 0;  ///< s
    int fps = 0, fps_no_ads = 0, fps_ads = 0;
    std::optional<std::string> app_tracking_status, push_notif_status;
    TenjinData tenjin;
    std::optional<std::string> bundleID, mmp, mediation, installerName;
    std::map<std::string, int> events;
    std::vector<GameData> games;
    std::vector<int> inApps;  ///< always empty
    std::vector<AdData> ads_interstitial, ads_rewarded, ads_banner;
    template <class V>
    void fields(V& v) {
      v("key", key);
      v("is_first", is_first);
      v("is_consent_flow_shown", is_consent_flow_shown);
      v("consent_flow_status", consent_flow_status);
      v("nb_start", nb_start);
      v("nb_win", nb_win);
      v("nb_lose", nb_lose);
      v("playtime", playtime);
      v("time_load", time_load);
      v("time_no_ads", time_no_ads);
      v("time_ads", time_ads);
      v("fps", fps);
      v("fps_no_ads", fps_no_ads);
      v("fps_ads", fps_ads);
      v("app_tracking_status", app_tracking_status);
      v("push_notif_status", push_notif_status);
      v("tenjin", tenjin);
      v("bundleID", bundleID);
      v("mmp", mmp);
      v("mediation", mediation);
      v("installerName", installerName);
      v("events", events);
      v("games", games);
      v("inApps", inApps);
      v("ads_interstitial", ads_interstitial);
      v("ads_rewarded", ads_rewarded);
      v("ads_banner", ads_banner);
    }
  };

  struct AppData {
    std::optional<std::string> device_key;
    int device_platform = 0;
    std::optional<std::string> device_advertising_id, device_model, device_os_version;
    int device_memory_size = 0;          ///< MB
    int device_processor_count = 0;      ///< cores
    int device_processor_frequency = 0;  ///< MHz
    std::optional<std::string> device_processor_type, game_key, game_version, game_ab_testing, sdk_version;
    std::optional<SessionData> session;  ///< null between sessions
    template <class V>
    void fields(V& v) {
      v("device_key", device_key);
      v("device_platform", device_platform);
      v("device_advertising_id", device_advertising_id);
      v("device_model", device_model);
      v("device_os_version", device_os_version);
      v("device_memory_size", device_memory_size);
      v("device_processor_count", device_processor_count);
      v("device_processor_frequency", device_processor_frequency);
      v("device_processor_type", device_processor_type);
      v("game_key", game_key);
      v("game_version", game_version);
      v("game_ab_testing", game_ab_testing);
      v("sdk_version", sdk_version);
      v("session", session);
    }
  };

  /// Every change of the session record is logged ("DebugSession ...").
  static inline bool SHOW_DEBUG = false;
  /// First frames whose real duration makes up the load time.
  static inline int TIME_LOAD_NB = 10;
  /// Sessions kept on disk for a later upload; past it the oldest is dropped.
  static inline size_t QUEUE_LIMIT = 100;
  /// Queued sessions in flight at once; the next goes when one is taken. A queue of many
  /// sent at once would make a server that never ends its replies cost each of them.
  static inline size_t UPLOADS_AT_ONCE = 2;
  /// Bytes of the server's reply to an upload: it names the session taken, in a few dozen.
  static inline size_t UPLOAD_REPLY_LIMIT = 16 * 1024;

  AnalyticsManager();
  ~AnalyticsManager() override;

  /// A game starts (from the orchestrator).
  void OnGameStarted(int level);
  /// The game in progress ends; without one nothing changes.
  void OnGameFinished(bool win, float score);

  // Ad event counters, fed by the ads controller.
  void InterstitialShow() { AddEvent("interstitial_show", 1); }
  void InterstitialClick() { AddEvent("interstitial_click", 1); }
  void RewardedShow() { AddEvent("rewarded_show", 1); }
  void RewardedClick() { AddEvent("rewarded_click", 1); }
  void BannerShow() { AddEvent("banner_show", 1); }
  void BannerClick() { AddEvent("banner_click", 1); }
  /// Adds `amount` to "custom_event_<key>" for keys 0 to 15; other keys are ignored.
  void AddCustomEvent(int key, int amount);

  /// The current session record, created when there is none. The ads controller appends
  /// its paid impressions to the ad lists.
  SessionData& GetSession();
  /// Creates the session record if there is none.
  void SessionStart();
  /// Completes the session record, queues and uploads it, then drops it.
  void SessionEnd();

  /// ms of scaled time since `t` (s), truncated.
  int GetPlaytime(float t) const;
  float GetFps() const;
  float GetFpsNoAds() const;
  float GetFpsAds() const;
  /// "ADJUST", "TENJIN" or "" after the configuration's attribution switches.
  std::string GetMMP() const;
  std::string GetAppJson() const;
  std::string GetSessionJson();
  void DebugSession();

  /// Sessions waiting on disk for a 2xx reply.
  size_t QueuedCount() const;

 protected:
  void start() override;
  void update() override;
  void onApplicationPause(bool paused) override;
  void onApplicationQuit() override;

 private:
  void AddEvent(const std::string& key, int amount);
  std::string GetUrlEmpty(const std::string& action) const;
  int PlaytimeSince(double t) const;
  /// Uploads the oldest queued sessions not already in flight, up to UPLOADS_AT_ONCE.
  void SendQueued();
  /// Uploads one queued session; the game server's reply that it took the session (a 2xx
  /// JSON answer naming its key) removes it from the queue. Any other page (a captive portal,
  /// a proxy) leaves it queued.
  void Upload(const std::string& id);

  bool _onStart = false;
  AppData _appData;
  std::optional<size_t> _gameD;   ///< index of the game in progress in the session's games
  double _gamePlaytime = 0.0;     ///< s, scaled clock when the game in progress started
  double _sessionPlaytime = 0.0;  ///< s, scaled clock when the session record was created
  float _timeLoad = 0.0f;         ///< s of real time of the first TIME_LOAD_NB frames
  int _timeNb = 0;
  float _fpsNoAdsTime = 0.0f;  ///< s of real time of the later frames without a full-screen ad
  int _fpsNoAdsNb = 0;
  float _fpsAdsTime = 0.0f;  ///< s of real time of the later frames with a full-screen ad
  int _fpsAdsNb = 0;
  struct Queue;
  std::shared_ptr<Queue> _queue;
};

}  // namespace Quorvel::ZezoDuvuz
