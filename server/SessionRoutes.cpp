// POST /v6/analytics/session: the game's session upload. A body that is not the wire
// format gets 400 with the reason; a session already stored (a retry from the game's
// queue) gets 200 and is not stored twice, so the game can drop it.
#include <httplib.h>

#include <memory>

#include "server/Routes.h"
#include "server/SessionStore.h"
#include "server/WireFormat.h"

namespace server {
namespace {

void reply(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump() + "\n", "application/json");
}

}  // namespace

bool registerSessionRoutes(httplib::Server& http, ServerContext& context) {
  auto store = std::make_shared<SessionStore>(context.db);
  if (!store->prepare()) return false;
  const size_t maxBody = context.maxBodyBytes;
  http.Post("/v6/analytics/session", [store, maxBody](const httplib::Request& req, httplib::Response& res) {
    // A chunked body has no length to refuse up front; its end is checked here.
    if (req.body.size() > maxBody) return reply(res, 413, {{"error", "the body is too long"}});
    nlohmann::json app;
    std::string error;
    if (!parseJson(req.body, app, error)) return reply(res, 400, {{"error", error}});
    if (error = validateSessionUpload(app); !error.empty()) return reply(res, 400, {{"error", error}});
    switch (store->insert(app, req.body)) {
      case SessionStore::Insert::Stored:
        return reply(res, 200, {{"stored", true}, {"key", app["session"]["key"]}});
      case SessionStore::Insert::Duplicate:
        return reply(res, 200, {{"stored", false}, {"key", app["session"]["key"]}});
      case SessionStore::Insert::Failed:
        return reply(res, 500, {{"error", "the session could not be stored"}});
    }
  });
  return true;
}

}  // namespace server
