#pragma once
// The server's endpoints, one file per group, each registered by one function. A group
// creates the tables it needs when it registers.
#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

namespace server {

class Database;

struct ServerContext {
  Database& db;                       ///< the one writing connection
  std::string dbFile;                 ///< for reading connections of their own
  size_t maxBodyBytes = 1024 * 1024;  ///< bytes; longer bodies get 413
  std::string promoVideo;             ///< file served as the cross-promotion video; "" for none
};

/// POST /v6/analytics/session.
bool registerSessionRoutes(httplib::Server& http, ServerContext& context);
/// GET /v6/ads/request, /display, /click, /video/1.mp4, /house, /stats: cross-promotion and
/// house-ad creatives.
bool registerAdsRoutes(httplib::Server& http, ServerContext& context);
/// GET /: the read-only page of stored sessions, a page of them at a time.
bool registerPageRoutes(httplib::Server& http, ServerContext& context);

/// GET /play/...: the browser build's files from `folder`; false with `error` when one is missing.
bool registerWebRoutes(httplib::Server& http, const std::string& folder, std::string& error);

}  // namespace server
