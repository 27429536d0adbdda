#pragma once
// Session analytics: one record per play session with the games played, their outcome
// and duration. This build keeps the game records; the device fields, frame rates, ad
// events and the upload come with the server requests (docs/todo.md).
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

  /// A game starts (from the orchestrator).
  void OnGameStarted(int level);
  /// The game in progress ends; without one nothing changes.
  void OnGameFinished(bool win, float score);
  /// The current session record, created when there is none.
  SessionData& GetSession();
  /// "ADJUST", "TENJIN" or "" after the configuration's attribution switches.
  std::string GetMMP() const;

 private:
  int PlaytimeSince(double t) const;
  std::unique_ptr<SessionData> _session;
  std::optional<size_t> _gameD;   ///< index of the game in progress in the session's games
  double _gamePlaytime = 0.0;     ///< s, scaled clock when the game in progress started
  double _sessionPlaytime = 0.0;  ///< s, scaled clock when the session record was created
};

}  // namespace Quorvel::ZezoDuvuz
