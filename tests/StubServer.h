#pragma once
// A scripted HTTP server on a free loopback port, for the client's failure cases: it records
// each request and answers with a chosen status and body, garbage, a closed connection, or
// holds the answer until released. One thread, one connection at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

namespace nettest {

struct StubRequest {
  std::string head;  ///< request line and headers
  std::string body;
};

class StubServer {
 public:
  /// GameServer answers a session upload as the reference server does (200 with its key)
  /// and anything else with 200 "ok"; Reply answers everything with the reply set.
  enum class Mode { GameServer, Reply, Garbage, Close, Hold };

  StubServer() {
    thread_ = std::thread([this] { run(); });
  }
  ~StubServer() {
    stop_ = true;
    release();
    thread_.join();
  }

  int port() const { return listener_.port(); }
  std::string base() const { return listener_.base(); }

  void reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    mode_ = Mode::Reply;
    status_ = status;
    body_ = std::move(body);
  }
  void setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    // Forgets an earlier release, so that a new Hold really waits.
    released_ = false;
  }
  /// Lets held requests get their answer (the reply set before holding).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  std::vector<StubRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_) {
      int fd = listener_.accept();
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  // Reads one request: headers, then a body of Content-Length bytes.
  bool readRequest(int fd, StubRequest& out) {
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    size_t length = 0;
    while (true) {
      // With the headers ending at offset 40 and a length of 5, the request is complete at 40 + 4
      // + 5 = 49 bytes; the 4 is the blank line's marker.
      if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return false;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, headEnd);
        // Header names ignore case, so the search runs on a lower-cased copy and out.head keeps
        // the original. The 15 below is the length of the searched name with its colon.
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (size_t at = head.find("content-length:"); at != std::string::npos)
          length = std::stoul(head.substr(at + 15));
      }
    }
    out.head = data.substr(0, headEnd);
    out.body = data.substr(headEnd + 4, length);
    return true;
  }

  void serve(int fd) {
    StubRequest request;
    if (!readRequest(fd, request)) return;
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    Mode mode = mode_;
    if (mode == Mode::Hold) {
      cv_.wait(lock, [&] { return released_ || stop_.load(); });
      mode = Mode::Reply;
    }
    std::string body = body_;
    const int status = status_;
    lock.unlock();
    if (mode == Mode::GameServer && request.head.rfind("POST /v6/analytics/session ", 0) == 0) {
      const std::string tag = "\"session\":{\"key\":\"";
      const size_t at = request.body.find(tag);
      const size_t from = at == std::string::npos ? 0 : at + tag.size();
      body = "{\"key\":\"" +
             (at == std::string::npos ? "" : request.body.substr(from, request.body.find('"', from) - from)) +
             "\",\"stored\":true}";
    }
    std::string out;
    if (mode == Mode::Close) return;
    if (mode == Mode::Garbage) {
      out = "\x01\x02 this is no HTTP \xff\xfe\r\n\r\n";
    } else {
      out = "HTTP/1.1 " + std::to_string(status) +
            " Stub\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
    }
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  }

  LoopbackListener listener_{64};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  Mode mode_ = Mode::GameServer;
  int status_ = 200;
  std::string body_ = "ok";
  bool released_ = false;
  std::vector<StubRequest> requests_;
};

}  // namespace nettest
