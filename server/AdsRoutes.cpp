// GET /v6/ads/request, /display, /click: cross-promotion of another of the maker's games,
// with each display and click stored; GET /v6/ads/video/1.mp4 serves the promotion video
// (the file given by --promo-video; 404 without one); GET /v6/ads/house the house-ad
// creatives the game serves after its own. Requests without a game key get 400.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/Routes.h"

namespace server {
namespace {

// The text members are plain pointers that own nothing, so entries must point to text that
// outlives the server, as the string literals below do.
struct Promotion {
  const char* gameKey;
  int gameId;
  int videoId;
  const char* name;
  const char* link;
};

// The promoted games; one for now.
const Promotion kPromotions[] = {
    {"yarn-rush", 2, 1, "Yarn Rush", "https://play.google.com/store/apps/details?id=com.quorvel.yarnrush"},
};

void reply(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump() + "\n", "application/json");
}

/// A small number for a device key, the same for as long as this server runs.
int deviceNumber(const std::string& key) { return static_cast<int>(std::hash<std::string>{}(key) % 1000000); }

bool store(Database& db, const std::string& kind, const httplib::Request& req) {
  // Declared before the statement, so the statement is finalized while the mutex is still held.
  std::lock_guard lock(db.mutex());
  Statement st(db,
               "INSERT INTO ads_events (kind, game_key, device_key, ads_game_key, ads_video_id, received) "
               "VALUES (?, ?, ?, ?, ?, datetime('now'))");
  // Bind positions count from 1 in the order of the question marks. The received time has no
  // position: SQLite fills it in, in UTC.
  st.bind(1, kind).bind(2, req.get_param_value("game_key")).bind(3, req.get_param_value("device_key"));
  st.bind(4, req.get_param_value("ads_game_key"));
  // The cast picks the int64_t overload; a plain int would be ambiguous between int64_t and
  // double. atoi gives 0 for a missing or non-numeric id.
  st.bind(5, static_cast<int64_t>(std::atoi(req.get_param_value("ads_video_id").c_str())));
  return st.run();
}

}  // namespace

bool registerAdsRoutes(httplib::Server& http, ServerContext& context) {
  if (!context.db.exec("CREATE TABLE IF NOT EXISTS ads_events (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, "
                       "game_key TEXT, device_key TEXT, ads_game_key TEXT, ads_video_id INTEGER, received TEXT)"))
    return false;
  Database& db = context.db;
  http.Get("/v6/ads/request", [](const httplib::Request& req, httplib::Response& res) {
    const std::string game = req.get_param_value("game_key");
    if (game.empty()) return reply(res, 400, {{"error", "game_key is missing"}});
    const Promotion& p = kPromotions[0];
    // The video is served by this server, at the address the game reached it by.
    const std::string host = req.get_header_value("Host");
    const std::string video =
        host.empty() ? "" : "http://" + host + "/v6/ads/video/" + std::to_string(p.videoId) + ".mp4";
    reply(res, 200,
          {{"data",
            {{"game_key", p.gameKey},
             {"game_id", p.gameId},
             {"video_id", p.videoId},
             {"device_id", deviceNumber(req.get_param_value("device_key"))},
             {"link", p.link},
             {"video", video},
             {"name", p.name}}}});
  });
  http.Get("/v6/ads/house", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("game_key").empty()) return reply(res, 400, {{"error", "game_key is missing"}});
    const Promotion& p = kPromotions[0];
    reply(res, 200,
          {{"creatives",
            {{{"id", "server-purr-park"},
              {"format", "fullscreen"},
              {"title", "Purr Park"},
              {"body", "Build the cosiest cat park in town."},
              {"cta", "INSTALL"},
              {"color", "#7A5AE2"},
              {"image", ""},
              {"link", "https://play.google.com/store/apps/details?id=com.quorvel.purrpark"}},
             {{"id", "server-yarn-rush-banner"},
              {"format", "banner"},
              {"title", p.name},
              {"body", "Race through a world of wool"},
              {"cta", "PLAY"},
              {"color", "#2E9E6A"},
              {"image", ""},
              {"link", p.link}}}}});
  });
  for (const char* kind : {"display", "click"}) {
    http.Get(std::string("/v6/ads/") + kind, [&db, kind](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("game_key").empty()) return reply(res, 400, {{"error", "game_key is missing"}});
      if (!store(db, kind, req)) return reply(res, 500, {{"error", "not stored"}});
      reply(res, 200, {{"stored", true}});
    });
  }
  const std::string video = context.promoVideo;
  // Read from the file as the connection takes it, a range at a time when one is asked for:
  // never the whole file in memory.
  http.Get("/v6/ads/video/1.mp4", [video](const httplib::Request& req, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(video, std::ios::binary);
    std::error_code ec;
    const auto size = video.empty() ? 0 : std::filesystem::file_size(video, ec);
    if (video.empty() || !*in || ec || size == 0) {
      res.status = 404;
      res.set_content("no promotion video\n", "text/plain");
      return;
    }
    res.set_header("Accept-Ranges", "bytes");
    // One range only: many would make the server copy the file as often as asked.
    const bool bad =
        req.ranges.size() > 1 ||
        (req.ranges.size() == 1 && req.ranges[0].first >= 0 && static_cast<uint64_t>(req.ranges[0].first) >= size) ||
        (req.ranges.size() == 1 && req.ranges[0].first < 0 && req.ranges[0].second <= 0);
    if (bad) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("one range within the file\n", "text/plain");
      return;
    }
    res.set_content_provider(static_cast<size_t>(size), "video/mp4",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               char buffer[64 * 1024];
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                               const std::streamsize n = in->gcount();
                               return n > 0 && sink.write(buffer, static_cast<size_t>(n));
                             });
  });
  http.Get("/v6/ads/stats", [&db](const httplib::Request&, httplib::Response& res) {
    nlohmann::json counts = nlohmann::json::object();
    std::lock_guard lock(db.mutex());
    Statement st(db, "SELECT kind, COUNT(*) FROM ads_events GROUP BY kind");
    while (st.step()) counts[st.text(0)] = st.integer(1);
    reply(res, 200, counts);
  });
  return true;
}

}  // namespace server
