/*
 * Builds game server URLs and carries requests between the SDK and the HTTP client. The awake step
 * settles the static addresses that URL building reads, so it has to come before any URL is made.
 * SendGet and SendPost queue a transfer with its callback, and update polls that queue. Post hands
 * its callback straight to the client and bypasses the queue. The identification values are
 * fetched from the other managers each time a URL is built.
 */
#include "sdk/RequestManager.h"

#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/services/AdvertisingId.h"
#include "sdk/ABTestingManager.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

std::string RequestManager::GetUrlEmptyStatic(const std::string& path, bool prod) {
  const std::string& base = DEV_MODE && !prod ? URL_DEV : URL_PROD;
  return base + std::to_string(VERSION) + "/" + path;
}

std::string RequestManager::Escape(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Works on bytes, not characters: a space becomes %20 and a UTF-8 "é" becomes %C3%A9. The
  // unsigned type matters, since a negative char would index outside the hex table.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string RequestManager::GetUrl(const std::string& path, const std::string& gets) const {
  // Each parameter brings its own leading "&", and `gets` must do the same, with its values
  // already escaped.
  return GetUrlEmpty(path) + "?" + "&game_key=" + Escape(GetGameKey()) + "&game_version=" + Escape(GetGameVersion()) +
         "&game_ab_testing=" + Escape(GetGameAbTesting()) + "&device_platform=" + std::to_string(GetPlatform()) +
         "&device_key=" + Escape(GetDeviceKey()) + "&device_advertising_id=" + Escape(GetAdvertisingId()) + gets;
}

std::string RequestManager::GetGameKey() const {
  QVManager* qv = qvManager();
  // Without a manager or configuration the key is empty, and GetUrl still builds a URL with that
  // value blank.
  return qv && qv->qvConfig ? text(qv->qvConfig->gameQvId) : "";
}

std::string RequestManager::GetGameVersion() const { return engine().app().version; }

std::string RequestManager::GetGameAbTesting() const {
  QVManager* qv = qvManager();
  return qv && qv->abTestingManager ? qv->abTestingManager->GetPlayerSample() : "";
}

std::string RequestManager::GetDeviceKey() const { return engine().app().deviceUniqueIdentifier; }

std::string RequestManager::GetAdvertisingId() const {
  QVManager* qv = qvManager();
  // This is the identifier that the callback in start stores, so a URL built before the answer
  // carries whatever the data manager held until then.
  return qv && qv->dataManager ? qv->dataManager->GetAdvertisingId() : "";
}

void RequestManager::DebugLog(const std::string& message) const {
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && hasFlag(qv->qvConfig->activeLogs, QVLogCategories::GURequests))
    kw::log::info("[ZezoDuvuz - Request]" + message);
}

kw::HttpClient* RequestManager::client() const { return engine().system<kw::HttpClient>(); }

// Looks only at the base the current mode uses: in development mode a production address does not
// count.
bool RequestManager::HasServer() const { return DEV_MODE ? !URL_DEV.empty() : !URL_PROD.empty(); }

void RequestManager::awake() {
  BaseManager::awake();
  // The addresses are process-wide, as the rest of the SDK reads them; each run takes them
  // from its own configuration.
  URL_PROD.clear();
  // These defaults stand when the method returns early for lack of a configuration. HasServer is
  // then false, because the production address was just cleared and development mode is off.
  URL_DEV = "http://127.0.0.1:3000/v";
  DEV_MODE = false;
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  const QVConfig& config = *qv->qvConfig;
  if (const std::string& prod = text(config.ServerUrl); !prod.empty()) {
    const std::string why = kw::HttpClient::refusal(prod);
    // Searching backwards from position 0 is a prefix test. An address failing either check leaves
    // URL_PROD empty.
    if (prod.rfind("https://", 0) != 0 || !why.empty()) {
      config.LogWarning("[Request] ServerUrl must be an https address, ignored: " + prod);
    } else {
      URL_PROD = prod;
      // The API version is appended directly: "https://host/v" gives "https://host/v6/...".
      if (prod.back() != 'v') config.LogWarning("[Request] ServerUrl does not end in the path prefix \"v\": " + prod);
    }
  }
  DEV_MODE = config.ServerDevMode;
  if (DEV_MODE) {
    const std::string why = kw::HttpClient::refusal(config.ServerDevUrl);
    if (!why.empty()) {
      config.LogWarning("[Request] ServerDevUrl ignored (" + why + "): " + config.ServerDevUrl);
      // Clearing also drops the built-in local address, so a refused setting leaves HasServer
      // false instead of quietly falling back to port 3000.
      URL_DEV.clear();
    } else {
      URL_DEV = config.ServerDevUrl;
    }
  }
  if (!HasServer()) config.LogNotConfigured("[Request] no game server address (ServerUrl): nothing is sent");
}

void RequestManager::start() {
  // The answer comes through a callback, which tests this reference before use and looks the
  // managers up afresh. An empty identifier leaves the stored one unchanged.
  kw::Ref<RequestManager> self(this);
  kw::requestAdvertisingIdentifier(engine(), [self](std::string id, bool, std::string) {
    if (!self || id.empty()) return;
    QVManager* qv = self->qvManager();
    if (qv && qv->dataManager) qv->dataManager->SetAdvertisingId(id);
  });
}

std::shared_ptr<kw::HttpTransfer> RequestManager::Send(const std::string& method, const std::string& uri,
                                                       const std::string& data,
                                                       std::function<void(const kw::HttpTransfer&)> onDone,
                                                       size_t maxReplyBytes) {
  kw::HttpClient* http = client();
  // Null tells the caller nothing was started; `onDone` is not called in that case.
  if (!http) return nullptr;
  kw::HttpRequest request;
  request.method = method;
  request.url = uri;
  request.maxResponseBytes = maxReplyBytes;
  // Other methods ignore `data` and send no content type.
  if (method == "POST") {
    request.body = data;
    request.headers.emplace_back("Content-Type", "application/json");
  }
  return http->send(std::move(request), std::move(onDone));
}

void RequestManager::SendGet(const std::string& uri, OnComplete action) {
  auto transfer = Send("GET", uri, "", {});
  // A null transfer is queued too, so the caller hears of the failure from update and not from
  // inside this call. Without a callback nothing is queued, and PendingCount does not include the
  // request.
  if (action) _requests.emplace_back(transfer, std::move(action));
  DebugLog("[GET] " + uri);
}

void RequestManager::SendPost(const std::string& uri, const std::string& data, OnComplete action) {
  auto transfer = Send("POST", uri, data, {});
  if (action) _requests.emplace_back(transfer, std::move(action));
  DebugLog("[POST] " + uri + " = " + data);
}

std::shared_ptr<kw::HttpTransfer> RequestManager::Post(const std::string& uri, const std::string& data,
                                                       std::function<void(const kw::HttpTransfer&)> onDone,
                                                       size_t maxReplyBytes) {
  auto transfer = Send("POST", uri, data, std::move(onDone), maxReplyBytes);
  DebugLog("[POST] " + uri + " = " + data);
  return transfer;
}

void RequestManager::update() {
  // Delivers the first finished entry, not strictly the first sent, so a slow request does not
  // hold up later ones. With A pending and B and C done, this frame delivers B and the next C, if
  // A is still pending.
  for (auto it = _requests.begin(); it != _requests.end(); ++it) {
    // A request the engine could not start (no HTTP client) counts as failed.
    const bool done = !it->first || it->first->isDone();
    if (!done) continue;
    // The entry is moved out and erased before its callback runs, because the callback may send
    // another request. That appends to the vector and could invalidate the iterator and the entry.
    auto [transfer, action] = std::move(*it);
    _requests.erase(it);
    if (!transfer || transfer->result().failed()) {
      action(std::nullopt);
      DebugLog("[HttpTransfer][ERROR] " +
               (transfer ? transfer->url() + " " + transfer->result().error : std::string("no HTTP client")));
    } else {
      // An empty body still arrives as a non-null string; only failures give null.
      action(transfer->result().body);
    }
    // Stopping here keeps to one delivery per frame and avoids using the iterator that erase has
    // invalidated.
    return;
  }
}

KW_REGISTER_COMPONENT(RequestManager) {}

}  // namespace Quorvel::ZezoDuvuz
