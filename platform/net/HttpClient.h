#pragma once
// HTTP requests on libcurl's multi interface, pumped from the main thread once per frame:
// no thread of ours waits on the network and a frame only pays for a non-blocking step.
// Only http and https are spoken; plain http only to the local machine, https always with
// certificate and host verification. Redirects are not followed.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/EngineSystem.h"

namespace kw {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;  ///< sent as is (POST, PUT)
  std::vector<std::pair<std::string, std::string>> headers;
  double connectTimeout = 10.0;               ///< s
  double timeout = 30.0;                      ///< s for the whole transfer
  double stallTimeout = 10.0;                 ///< s without a byte received ends the transfer
  size_t maxResponseBytes = 8 * 1024 * 1024;  ///< bytes; a longer reply fails
};

struct HttpResult {
  bool done = false;
  bool networkError = false;  ///< no complete HTTP reply: refused, unreachable, timeout, TLS
  long status = 0;            ///< HTTP status, 0 without a reply
  std::string body;
  std::string error;  ///< what went wrong, "" on success
  bool httpError() const { return status >= 400; }
  bool failed() const { return done && (networkError || httpError()); }
  bool succeeded() const { return done && !networkError && status >= 200 && status < 300; }
};

/// One request in flight (or finished). The client owns the transfer; callers keep the
/// handle to poll it.
class HttpTransfer {
 public:
  bool isDone() const { return result_.done; }
  const HttpResult& result() const { return result_; }
  const std::string& url() const { return url_; }

 private:
  friend class HttpClient;
  std::string url_;
  HttpResult result_;
};

class HttpClient : public EngineSystem {
 public:
  using OnDone = std::function<void(const HttpTransfer&)>;

  HttpClient();
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Starts `request`. A refused address (not http or https, plain http to another
  /// machine) fails at the next pump without touching the network. `onDone` runs on the
  /// main thread inside the pump that sees the transfer finish.
  std::shared_ptr<HttpTransfer> send(HttpRequest request, OnDone onDone = {});
  /// One non-blocking step of every transfer; finished ones get their result.
  void pump();
  /// Pumps until nothing is in flight or `seconds` have passed (blocks: quit only).
  void drain(double seconds);
  size_t inFlight() const;

  /// s given to transfers still in flight when the application quits.
  double quitGrace = 1.0;

  /// Why `url` may not be requested, "" when it may.
  static std::string refusal(const std::string& url);

  void pollInput(Engine&) override { pump(); }
  void idle(Engine&) override { pump(); }  // an upload started on the way out goes on
  void applicationQuit(Engine&) override { drain(quitGrace); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kw
