#pragma once
// A loopback server that answers as an attacker or a captive portal would: 200 and then
// bytes for ever, a 200 HTML page, or nothing at all after reading the request. Each
// connection has a thread, so it sees how many the client opens at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

namespace nettest {

class HostileServer {
 public:
  enum class Mode { Endless, Portal, Stall };

  explicit HostileServer(Mode mode) : mode_(mode) {
    accepter_ = std::thread([this] { run(); });
  }
  ~HostileServer() {
    stop_ = true;
    accepter_.join();
    for (std::thread& t : connections_) t.join();
  }

  std::string base() const { return listener_.base(); }
  int requests() const { return requests_; }
  /// The most connections that were open at once.
  int mostAtOnce() const { return most_; }

 private:
  void run() {
    while (!stop_) {
      int fd = listener_.accept();
      if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  bool wait(int fd, short events) {
    while (!stop_) {
      pollfd p{fd, events, 0};
      int rc = ::poll(&p, 1, 20);
      if (rc > 0) return true;
      if (rc < 0) return false;
    }
    return false;
  }

  void serve(int fd) {
    const int open = ++open_;
    for (int seen = most_; open > seen && !most_.compare_exchange_weak(seen, open);) {
    }
    std::string in;
    char buf[4096];
    size_t headEnd = std::string::npos, length = 0;
    while (headEnd == std::string::npos || in.size() < headEnd + 4 + length) {
      if (!wait(fd, POLLIN)) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        std::string head = in.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        if (size_t at = head.find("content-length:"); at != std::string::npos)
          length = std::stoul(head.substr(at + 15));
      }
    }
    ++requests_;
    if (mode_ == Mode::Portal) {
      const std::string page = "<!DOCTYPE html><html><body>Sign in to the hotel network</body></html>";
      const std::string out =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
          "\r\nConnection: close\r\n\r\n" + page;
      ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    } else if (mode_ == Mode::Endless) {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"key\":\"";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      const std::string block(64 * 1024, 'x');
      while (wait(fd, POLLOUT) && ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
      }
    } else {
      while (wait(fd, POLLIN) && ::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
    ::close(fd);
    --open_;
  }

  Mode mode_;
  LoopbackListener listener_{256};
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;  // only the accepting thread adds to it
  std::atomic<int> open_{0}, most_{0}, requests_{0};
};

}  // namespace nettest
