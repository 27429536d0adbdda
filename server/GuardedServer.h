#pragma once
// cpp-httplib's server with the bounds it lacks against a hostile client: a request's head
// and body must arrive within their time, a body may not be longer than the limit however
// it is framed (a chunked body included), and one address holds a few connections at most,
// so that slow or many connections never take every worker.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace server {

struct ConnectionLimits {
  size_t maxBodyBytes = 1024 * 1024;              ///< bytes of a body; longer ones get 413
  size_t maxHeadBytes = 64 * 1024;                ///< bytes of request line and headers
  std::chrono::milliseconds headTimeout{5000};    ///< from a request's first byte to its last header
  std::chrono::milliseconds bodyTimeout{15000};   ///< from the last header to the body's end
  std::chrono::milliseconds idleTimeout{5000};    ///< a kept-alive connection waiting for its next request
  std::chrono::milliseconds writeTimeout{10000};  ///< for each part of an answer to be taken
  int perAddress = 8;                             ///< connections served at once for one client address
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  const ConnectionLimits& limits() const { return limits_; }
  /// Serves one accepted connection to its end and closes it (what each worker does; the
  /// fuzz target feeds it a socket pair).
  bool serve(socket_t sock) {
    standalone_ = true;
    return process_and_close_socket(sock);
  }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool enter(const std::string& address);
  void leave(const std::string& address);

  ConnectionLimits limits_;
  bool standalone_ = false;  ///< serving without listening (serve()): no stop to watch for
  std::mutex mutex_;
  std::map<std::string, int> perAddress_;
};

}  // namespace server
