// The reference server under load: 200 clients, each a kept-alive connection from a loopback
// address of its own pair, post sessions for a while; then the same while four readers load
// the dashboard page; then the same with the server killed (SIGKILL) halfway and started
// again on its database. Prints per phase the throughput, the latency (p50, p99, max), the
// errors, and the acknowledged sessions missing from the database afterwards (none may be).
//   server_load [--seconds S] [--clients N]   (default 30 s a phase, 200 clients)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "sdk/AnalyticsManager.h"

using Quorvel::ZezoDuvuz::AnalyticsManager;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Owns the server's child process. The port is atomic because phase() restarts the server from the
// main thread while the client threads keep reading it.
struct Server {
  pid_t pid = -1;
  std::atomic<int> port{0};
  void start(const fs::path& db) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl(KW_SERVER_EXE, KW_SERVER_EXE, "--port", "0", "--db", db.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Blocks until the child has printed a whole line, so the port is known when start() returns.
    // If exec fails the child exits, the pipe reaches its end and the loop stops with an empty
    // line, leaving port 0, which phase() checks after its first start.
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    // Takes what follows the last colon: a line ending in ":41873" gives 41873, as atoi stops at
    // the newline.
    const size_t colon = line.rfind(':');
    port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  }
  // Waits for the process to be gone, so a following start() or a read of the database never
  // overlaps the old server. Resetting pid makes a second stop() do nothing.
  void stop(int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// One kept-alive connection, reopened after any failure.
class Connection {
 public:
  explicit Connection(std::string from) : from_(std::move(from)) {}
  ~Connection() { close(); }
  /// Sends `request` and reads one reply (status and body); false on any failure.
  bool exchange(int port, const std::string& request, int& status, std::string& body) {
    // The port matters only when a new connection is opened, which is how clients move to the
    // restarted server's port after a failure.
    if (fd_ < 0 && !open(port)) return false;
    // MSG_NOSIGNAL turns a write to a dead server into an error return; SIGPIPE would otherwise
    // end the whole benchmark. A partial send counts as a failure too.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return fail();
    std::string in;
    char buf[16384];
    size_t headEnd = std::string::npos, length = 0;
    // Runs until the blank line is found and the body is complete: with the head ending at offset
    // 120 and a length of 15, it needs 120 + 4 + 15 = 139 bytes.
    while (headEnd == std::string::npos || in.size() < headEnd + 4 + length) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return fail();
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return fail();
      in.append(buf, size_t(n));
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = in.find("Content-Length: ");
        // A match beyond the head belongs to the body and doesn't count as a header.
        if (at == std::string::npos || at > headEnd) {
          // The page is chunked: read until its last chunk.
          while (in.find("\r\n0\r\n\r\n", headEnd) == std::string::npos) {
            if (::poll(&p, 1, 10000) <= 0) return fail();
            const ssize_t m = ::recv(fd_, buf, sizeof buf, 0);
            if (m <= 0) return fail();
            in.append(buf, size_t(m));
          }
          // The length covers everything received after the head, which ends the outer loop. The
          // body then still holds the chunk framing.
          length = in.size() - headEnd - 4;
        } else {
          // 16 is the length of "Content-Length: ".
          length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
        }
      }
    }
    // The status code starts after the nine characters of "HTTP/1.1 ".
    status = std::atoi(in.c_str() + 9);
    body = in.substr(headEnd + 4, length);
    if (in.find("Connection: close") < headEnd) close();
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Binds the source address first, with port 0 so that the kernel picks one, then reuses the same
  // structure for the destination.
  bool open(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from_.c_str(), &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail();
    return true;
  }
  // Drops the socket so that a late or half-read reply can't be taken for the answer to the next
  // request.
  bool fail() {
    close();
    return false;
  }
  std::string from_;
  int fd_ = -1;
};

// A session record consistent in itself: five games of 12000 make the playtime of 60000, and even
// indices win, giving 3 wins and 2 losses.
std::string upload(const std::string& key) {
  AnalyticsManager::AppData app;
  app.device_key = "bench-device";
  app.device_platform = 2;
  app.game_version = "0.1.0";
  app.game_ab_testing = "1-control";
  app.sdk_version = "1.34.0";
  AnalyticsManager::SessionData& s = app.session.emplace();
  s.key = key;
  s.playtime = 60000;
  for (int i = 0; i < 5; ++i) {
    AnalyticsManager::GameData g;
    g.level = i + 1;
    g.status = i % 2 ? "LOSE" : "WIN";
    g.playtime = 12000;
    s.games.push_back(g);
    (i % 2 ? s.nb_lose : s.nb_win) += 1;
  }
  return kw::toJson(app);
}

std::string post(const std::string& body) {
  return "POST /v6/analytics/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Filled by each client thread on its own, then merged under the mutex in phase(). Latencies cover
// acknowledged sessions only.
struct Figures {
  std::vector<double> latencies;  // ms
  size_t errors = 0;
  std::set<std::string> acknowledged;
  size_t pages = 0;
};

// Counts a key as lost unless its row is found, so a failing query shows up as losses, and a
// database that can't be opened loses them all.
size_t missing(const fs::path& db, const std::set<std::string>& keys) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return keys.size();
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(h, "SELECT 1 FROM sessions WHERE key = ?", -1, &q, nullptr);
  size_t lost = 0;
  for (const std::string& k : keys) {
    sqlite3_bind_text(q, 1, k.data(), int(k.size()), SQLITE_STATIC);
    lost += sqlite3_step(q) != SQLITE_ROW;
    // A statement must be reset before the next key can be bound to it.
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  sqlite3_close(h);
  return lost;
}

void phase(const char* name, double seconds, int clients, int readers, bool kill) {
  const fs::path db = fs::temp_directory_path() / ("kw-server-load-" + std::to_string(::getpid()) + ".sqlite");
  // The write-ahead log and shared-memory files go with the database; a stale one must not meet a
  // fresh database.
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(db.string() + s);
  Server server;
  server.start(db);
  if (server.port <= 0) {
    std::printf("%s: the server did not start\n", name);
    return;
  }
  std::mutex mutex;
  Figures all;
  std::atomic<bool> stop{false};
  // Shared by the clients, so no two sessions of a phase have the same key and each acknowledged
  // key stands for one row to look up.
  std::atomic<long> next{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // Two clients an address: under the server's cap of connections per address.
      Connection conn("127.0." + std::to_string(1 + c / 2 / 250) + "." + std::to_string(1 + (c / 2) % 250));
      Figures mine;
      while (!stop) {
        const std::string key = "load-" + std::to_string(next++);
        // Taken before the exchange, so the latency includes building the record and any
        // reconnecting.
        const auto t0 = Clock::now();
        int status = 0;
        std::string body;
        const bool ok = conn.exchange(server.port, post(upload(key)), status, body);
        if (ok && status == 200 && body.find("\"stored\":true") != std::string::npos) {
          mine.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          mine.acknowledged.insert(key);
        } else {
          ++mine.errors;
          // Keeps clients from spinning on refused connections while the server is down. A reply
          // that was merely not a success is followed at once by the next session.
          if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      // Results stay local to the thread until it ends, so the lock adds nothing to the measured
      // latencies.
      std::lock_guard lock(mutex);
      all.latencies.insert(all.latencies.end(), mine.latencies.begin(), mine.latencies.end());
      all.errors += mine.errors;
      all.acknowledged.merge(mine.acknowledged);
    });
  for (int r = 0; r < readers; ++r)
    threads.emplace_back([&, r] {
      Connection conn("127.0.3." + std::to_string(r + 1));
      size_t pages = 0;
      const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      while (!stop) {
        int status = 0;
        std::string body;
        if (conn.exchange(server.port, get, status, body) && status == 200) ++pages;
      }
      std::lock_guard lock(mutex);
      all.pages += pages;
    });
  const auto start = Clock::now();
  if (kill) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
    // SIGKILL leaves the server no chance to flush or close anything, so what it acknowledged must
    // already be recoverable from disk. Clients fail and retry on the old port until start()
    // stores the new one.
    server.stop(SIGKILL);
    server.start(db);
  }
  // An absolute deadline, so the time spent restarting counts within the phase.
  std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
  stop = true;
  // Clients finish their last exchange before the server is told to stop; otherwise the shutdown
  // would add errors.
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  server.stop(SIGTERM);
  std::sort(all.latencies.begin(), all.latencies.end());
  // Needs the sorted latencies: with 1001 of them, 0.99 picks index 990 and 1.0 the last.
  auto at = [&](double q) {
    return all.latencies.empty() ? 0.0 : all.latencies[size_t(q * (all.latencies.size() - 1))];
  };
  std::printf("%-28s %8.0f sessions/s  p50 %6.1f ms  p99 %7.1f ms  max %7.1f ms  errors %zu  lost %zu", name,
              double(all.latencies.size()) / took, at(0.5), at(0.99), at(1.0), all.errors,
              missing(db, all.acknowledged));
  if (readers) std::printf("  pages %.1f/s", double(all.pages) / took);
  std::printf("\n");
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(db.string() + s);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  int clients = 200;
  // Arguments are read as flag and value pairs; a flag without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--clients") clients = std::atoi(argv[i + 1]);
  }
  std::printf("%d clients, %.0f s a phase\n", clients, seconds);
  phase("uploads", seconds, clients, 0, false);
  phase("uploads, page read", seconds, clients, 4, false);
  phase("uploads, killed halfway", seconds, clients, 0, true);
  return 0;
}
