#include "server/GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

enum class Cut { None, HeadTooLong, HeadTooSlow, BodyTooLong, BodyTooSlow };

std::string addressOf(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// The socket of one connection, read against the deadline of the request part being read:
// httplib's own stream only bounds each wait, so a byte every few seconds would hold it for
// ever. The bytes a request may use are counted too, which bounds a chunked body.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(int sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  void beginHead() {
    deadline_ = Clock::now() + limits_.headTimeout;
    left_ = limits_.maxHeadBytes;
    inBody_ = false;
    cut_ = Cut::None;
    wrote_ = false;
  }
  // Framing (chunk sizes, line ends) counts against the limit with a little room; the body
  // itself is checked to the byte by the routes.
  void beginBody() {
    deadline_ = Clock::now() + limits_.bodyTimeout;
    left_ = limits_.maxBodyBytes + limits_.maxBodyBytes / 8 + 4096;
    inBody_ = true;
  }
  Cut cut() const { return cut_; }
  bool wrote() const { return wrote_; }

  bool is_readable() const override { return wait(POLLIN, remaining()); }
  bool is_writable() const override { return wait(POLLOUT, limits_.writeTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (left_ == 0) {
      cut_ = inBody_ ? Cut::BodyTooLong : Cut::HeadTooLong;
      return -1;
    }
    if (begin_ == end_) {
      if (!wait(POLLIN, remaining())) {
        cut_ = inBody_ ? Cut::BodyTooSlow : Cut::HeadTooSlow;
        return -1;
      }
      const ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min({size, left_, end_ - begin_});
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    left_ -= n;
    return static_cast<ssize_t>(n);
  }

  // Waits for the next request of a connection, looking now and then whether the server is
  // stopping.
  bool nextRequest(std::chrono::milliseconds idle, const std::atomic<socket_t>* listener) {
    if (begin_ != end_) return true;  // sent right behind the last one
    const auto until = Clock::now() + idle;
    while (!listener || *listener != INVALID_SOCKET) {
      pollfd p{sock_, POLLIN, 0};
      const int rc = ::poll(&p, 1, 100);
      if (rc > 0) {
        char c;
        // A closed connection is readable too; only a byte means a request.
        return ::recv(sock_, &c, 1, MSG_PEEK) == 1;
      }
      if (rc < 0 && errno != EINTR) return false;
      if (Clock::now() >= until) return false;
    }
    return false;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    wrote_ = true;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    ip = addressOf(a);
    port = portOf(a);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    ip = addressOf(a);
    port = portOf(a);
  }
  socket_t socket() const override { return sock_; }

 private:
  std::chrono::milliseconds remaining() const {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()));
  }
  bool wait(short events, std::chrono::milliseconds timeout) const {
    pollfd p{sock_, events, 0};
    int rc;
    do rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }

  int sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_{};
  size_t left_ = 0;
  bool inBody_ = false;
  Cut cut_ = Cut::None;
  bool wrote_ = false;
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
};

// The stream of the connection this worker serves, for the error handler's status.
thread_local GuardedStream* current = nullptr;

const char kTooSlow[] =
    "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain\r\nContent-Length: 28\r\nConnection: close\r\n\r\n"
    "the request came too slowly\n";
const char kHeadTooLong[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\nContent-Length: 29\r\n"
    "Connection: close\r\n\r\nthe request head is too long\n";

// Closing with unread bytes makes the client's system discard the answer it got (a reset):
// what it still sends is read and dropped for a moment, so that it sees why it was cut.
void linger(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  char sink[16 * 1024];
  for (size_t total = 0; total < 4 * 1024 * 1024 && Clock::now() < until;) {
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
    if (n <= 0) return;
    total += static_cast<size_t>(n);
  }
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  set_payload_max_length(limits_.maxBodyBytes);
  set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!current) return HandlerResponse::Unhandled;
    const char* text = nullptr;
    switch (current->cut()) {
      case Cut::HeadTooLong:
        res.status = 431, text = "the request head is too long\n";
        break;
      case Cut::HeadTooSlow:
      case Cut::BodyTooSlow:
        res.status = 408, text = "the request came too slowly\n";
        break;
      case Cut::BodyTooLong:
        res.status = 413, text = "the body is too long\n";
        break;
      case Cut::None:
        if (res.status == 413) text = "the body is too long\n";
        break;
    }
    if (!text) return HandlerResponse::Unhandled;
    res.set_header("Connection", "close");
    res.set_content(text, "text/plain");
    return HandlerResponse::Handled;
  }));
}

bool GuardedServer::enter(const std::string& address) {
  std::lock_guard lock(mutex_);
  int& n = perAddress_[address];
  if (n >= limits_.perAddress) return false;
  ++n;
  return true;
}

void GuardedServer::leave(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (auto it = perAddress_.find(address); it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, limits_);
  std::string address;
  int port = 0;
  stream.get_remote_ip_and_port(address, port);
  if (!enter(address)) {
    static const char busy[] =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Type: text/plain\r\n"
        "Content-Length: 32\r\nConnection: close\r\n\r\ntoo many connections from you\r\n\r\n";
    stream.write(busy, sizeof busy - 1);
  } else {
    current = &stream;
    for (size_t count = keep_alive_max_count_; count > 0; --count) {
      if (!stream.nextRequest(count == keep_alive_max_count_ ? limits_.headTimeout : limits_.idleTimeout,
                              standalone_ ? nullptr : &svr_sock_))
        break;
      stream.beginHead();
      bool closed = false;
      const bool ok = process_request(stream, count == 1, closed, [&](httplib::Request&) { stream.beginBody(); });
      // After a cut the rest of the request is unread: the connection cannot go on.
      if (!ok || closed || stream.cut() != Cut::None) break;
    }
    if (stream.cut() != Cut::None) {
      // Cut inside the request line, httplib answers nothing.
      if (!stream.wrote()) {
        const std::string answer = stream.cut() == Cut::HeadTooLong ? std::string(kHeadTooLong) : std::string(kTooSlow);
        stream.write(answer.data(), answer.size());
      }
      linger(sock);
    }
    current = nullptr;
    leave(address);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace server
