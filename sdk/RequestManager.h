#pragma once
// The SDK's client of the game server: builds its URLs (base address, API version, path and
// the identification query), sends GET and JSON POST requests and hands each answer to its
// callback, at most one per frame. It also obtains the advertising identifier and keeps it
// in the SDK data.
//
// Addresses come from the configuration: `ServerUrl` (production, https only) and, with
// `ServerDevMode`, `ServerDevUrl` (plain http allowed, local machine only). Without a usable
// address nothing is sent and every callback gets null.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/BaseManager.h"

namespace kw {
class HttpTransfer;
class HttpClient;
}  // namespace kw

namespace Quorvel::ZezoDuvuz {

class RequestManager : public BaseManager {
 public:
  /// The response text; null after a failure (network error or HTTP error status).
  using OnComplete = std::function<void(const std::optional<std::string>& response)>;

  /// Production base address, ending in the path prefix "v"; "" when none is configured.
  static inline std::string URL_PROD;
  /// Development base address: the local machine, port 3000.
  static inline std::string URL_DEV = "http://127.0.0.1:3000/v";
  static inline const int VERSION = 6;
  static inline bool DEV_MODE = false;

  /// base + VERSION + "/" + path; base is URL_DEV when DEV_MODE and not `prod`.
  static std::string GetUrlEmptyStatic(const std::string& path, bool prod);
  std::string GetUrlEmpty(const std::string& path) const { return GetUrlEmptyStatic(path, false); }
  /// GetUrlEmpty(path) + the identification query + `gets` unchanged. Each identification
  /// value is percent-encoded (unreserved characters pass as they are).
  std::string GetUrl(const std::string& path, const std::string& gets) const;

  void SendGet(const std::string& uri, OnComplete action);
  /// Body `data` with "Content-Type: application/json".
  void SendPost(const std::string& uri, const std::string& data, OnComplete action);
  /// A JSON POST whose caller needs the HTTP status (the session queue keeps a session
  /// until a 2xx reply). `onDone` runs as soon as the transfer finishes, outside the
  /// one-per-frame delivery, also during the quit's grace time. Null when not sent.
  std::shared_ptr<kw::HttpTransfer> Post(const std::string& uri, const std::string& data,
                                         std::function<void(const kw::HttpTransfer&)> onDone,
                                         size_t maxReplyBytes = REPLY_LIMIT);
  /// Bytes of a reply the SDK's requests take; a longer one fails. What they read are small
  /// JSON documents, and a server that sends more must not fill the memory.
  static inline size_t REPLY_LIMIT = 64 * 1024;
  /// Whether a base address is configured that requests can go to.
  bool HasServer() const;

  std::string GetGameKey() const;
  std::string GetGameVersion() const;
  std::string GetGameAbTesting() const;
  int GetDevicePlatform() const { return GetPlatform(); }
  std::string GetDeviceKey() const;
  std::string GetDeviceAdvertisingId() const { return GetAdvertisingId(); }

  /// Requests with a callback not yet delivered.
  size_t PendingCount() const { return _requests.size(); }

  /// RFC 3986 percent-encoding: everything but A-Z a-z 0-9 - . _ ~ becomes %XX.
  static std::string Escape(const std::string& value);

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  int GetPlatform() const { return 2; }
  std::string GetAdvertisingId() const;
  void DebugLog(const std::string& message) const;
  std::shared_ptr<kw::HttpTransfer> Send(const std::string& method, const std::string& uri, const std::string& data,
                                         std::function<void(const kw::HttpTransfer&)> onDone,
                                         size_t maxReplyBytes = REPLY_LIMIT);
  kw::HttpClient* client() const;

  std::vector<std::pair<std::shared_ptr<kw::HttpTransfer>, OnComplete>> _requests;  ///< in send order
};

}  // namespace Quorvel::ZezoDuvuz
