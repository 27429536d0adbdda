// The reference server against clients that try to exhaust it: bodies longer than the limit
// however framed, heads that trickle in, many connections from one address, a page of many
// large sessions, and the promotion video asked for in ranges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GameTestScene.h"
#include "ServerProcess.h"
#include "platform/Json.h"
#include "sdk/AnalyticsManager.h"

using Quorvel::ZezoDuvuz::AnalyticsManager;
using servertest::request;
using servertest::ServerProcess;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path freshDb(const std::string& name) {
  fs::path p = gametest::tempPath(name + ".sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
  return p;
}

// A raw connection from a chosen loopback address (127.0.0.0/8 is all the local machine).
class Raw {
 public:
  Raw(int port, const std::string& from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  bool connected() const { return connected_; }
  /// The server closed the connection (seen by reply()).
  bool closed() const { return closed_; }
  bool send(const std::string& s) { return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }
  /// What arrives until the server closes or `wait` passes without a byte.
  std::string reply(std::chrono::milliseconds wait = 10s) {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

int statusOf(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

std::string upload(const std::string& key, int games) {
  AnalyticsManager::AppData app;
  app.device_key = "d1";
  app.device_platform = 2;
  app.game_version = "0.1.0";
  app.sdk_version = "1.34.0";
  AnalyticsManager::SessionData& s = app.session.emplace();
  s.key = key;
  s.playtime = 1000;
  for (int i = 0; i < games; ++i) {
    AnalyticsManager::GameData g;
    g.level = i + 1;
    g.status = "WIN";
    g.playtime = 400;
    s.games.push_back(g);
    s.nb_win += 1;
  }
  return kw::toJson(app);
}

}  // namespace

// A body over the limit is refused with 413 however it is framed, after reading about the
// limit: the memory the server takes does not grow with what is sent.
TEST(ServerLimits, EveryBodyOverTheLimitGets413HoweverFramed) {
  ServerProcess server(freshDb("limits-bodies"));
  ASSERT_TRUE(server.ok());
  const long before = server.peakKb();
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
  } cases[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n", true},
      {"declared", "Content-Length: 300000000\r\n", false},
      {"chunked to another path", "Transfer-Encoding: chunked\r\n", true},
  };
  for (const Case& c : cases) {
    Raw raw(server.port());
    ASSERT_TRUE(raw.connected());
    const std::string path = std::string(c.name) == "chunked to another path" ? "/elsewhere" : "/v6/analytics/session";
    raw.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + c.head + "\r\n");
    const std::string piece(64 * 1024, ' ');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    size_t sent = 0;
    // Up to 64 MiB; the server stops reading long before.
    while (sent < 64u * 1024 * 1024 && raw.send(c.chunked ? size + piece + "\r\n" : piece)) sent += piece.size();
    const std::string reply = raw.reply();
    EXPECT_EQ(statusOf(reply), 413) << c.name << ": " << reply.substr(0, 80);
  }
  // A chunked body just over the limit, sent whole, is refused too; one within it is taken.
  auto chunked = [&](const std::string& body) {
    Raw raw(server.port());
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    raw.send(
        "POST /v6/analytics/session HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
        std::string(size) + body + "\r\n0\r\n\r\n");
    return statusOf(raw.reply());
  };
  std::string padded = upload("k-padded", 1);
  padded.insert(padded.size() - 1, std::string(1024 * 1024 - padded.size() + 1, ' '));
  EXPECT_EQ(chunked(padded), 413);
  EXPECT_EQ(chunked(upload("k-chunked", 2)), 200);
  EXPECT_LT(server.peakKb() - before, 32 * 1024) << "kB more at the peak";
  EXPECT_TRUE(server.alive());
}

// Heads that trickle in are cut after the head timeout, more connections from one address
// than it may hold are refused at once, and others are answered meanwhile.
TEST(ServerLimits, SlowAndManyConnectionsNeverTakeEveryWorker) {
  ServerProcess server(freshDb("limits-slow"), {"--head-timeout", "1", "--per-address", "4"});
  ASSERT_TRUE(server.ok());
  // More slow clients than the server has workers, each from an address of its own.
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<Raw>(server.port(), "127.0.1." + std::to_string(i + 1)));
    slow.back()->send("G");
  }
  std::atomic<bool> trickle{true};
  std::thread dripper([&] {
    for (int t = 0; t < 30 && trickle; ++t) {
      for (auto& r : slow) r->send("E");
      std::this_thread::sleep_for(200ms);
    }
  });
  // Answered while they trickle on (a held server would let this time out).
  kw::HttpClient client;
  kw::HttpRequest get;
  get.url = server.base() + "/v6/ads/stats";
  get.timeout = 5.0;
  auto t = client.send(get);
  client.drain(6.0);
  EXPECT_EQ(t->result().status, 200) << t->result().error;
  std::vector<int> cut;
  for (auto& r : slow) cut.push_back(statusOf(r->reply(3s)));
  trickle = false;
  dripper.join();
  for (size_t i = 0; i < slow.size(); ++i) {
    EXPECT_TRUE(slow[i]->closed()) << i;
    EXPECT_EQ(cut[i], 408) << i;
  }

  EXPECT_TRUE(server.alive());
}

// From one address: four are served, the rest refused at once. A long head deadline keeps the
// four open however slowly a loaded machine accepts the others, so exactly four are refused.
TEST(ServerLimits, OneAddressHoldsAtMostItsShareOfConnections) {
  ServerProcess server(freshDb("limits-per-address"), {"--head-timeout", "30", "--per-address", "4"});
  ASSERT_TRUE(server.ok());
  std::vector<std::unique_ptr<Raw>> many;
  for (int i = 0; i < 8; ++i) many.push_back(std::make_unique<Raw>(server.port(), "127.0.2.1"));
  int refused = 0;
  for (auto& r : many) refused += statusOf(r->reply(2s)) == 503;  // the four served ones answer nothing
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(server.alive());
}

// Many sessions with many games each: the page shows a bounded page of them, newest first,
// with totals over all, and links to the older ones.
TEST(ServerLimits, ThePageShowsAPageOfSessionsAndTotalsOverAll) {
  ServerProcess server(freshDb("limits-page"));
  ASSERT_TRUE(server.ok());
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(
        request("POST", server.base() + "/v6/analytics/session", upload("k-" + std::to_string(i), i == 59 ? 500 : 1))
            .status,
        200);
  kw::HttpResult first = request("GET", server.base() + "/");
  ASSERT_EQ(first.status, 200);
  auto count = [](const std::string& h, const std::string& what) {
    size_t n = 0;
    for (size_t at = h.find(what); at != std::string::npos; at = h.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_NE(first.body.find("<dd id=\"total-sessions\">60</dd>"), std::string::npos);
  EXPECT_NE(first.body.find("<dd id=\"total-won\">559</dd>"), std::string::npos);
  EXPECT_EQ(count(first.body, "<tr class=\"session\">"), 50u);
  EXPECT_LT(first.body.find("k-59"), first.body.find("k-58")) << "newest first";
  EXPECT_EQ(count(first.body, "class=\"game "), 20u + 49u) << "at most 20 games a session";
  EXPECT_NE(first.body.find("and 480 more"), std::string::npos);
  const size_t link = first.body.find("href=\"/?before=");
  ASSERT_NE(link, std::string::npos);
  const std::string next = first.body.substr(link + 6, first.body.find('"', link + 6) - link - 6);
  kw::HttpResult older = request("GET", server.base() + next);
  EXPECT_EQ(count(older.body, "<tr class=\"session\">"), 10u);
  EXPECT_NE(older.body.find("k-0<"), std::string::npos);
  EXPECT_EQ(older.body.find("k-10<"), std::string::npos);
  EXPECT_EQ(older.body.find("id=\"older\""), std::string::npos);
  EXPECT_EQ(request("GET", server.base() + "/?before=x").status, 400);
}

// The video comes in the ranges asked for and is read from the file as it goes out:
// parallel downloads of a large file do not make the server hold it.
TEST(ServerLimits, ThePromotionVideoStreamsInRanges) {
  const fs::path video = gametest::tempPath("limits-video.mp4");
  {
    std::ofstream out(video, std::ios::binary);
    std::string block(1024 * 1024, '\0');
    for (int mb = 0; mb < 48; ++mb) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((mb * 7 + i) & 0xff);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ServerProcess server(freshDb("limits-video"), {"--promo-video", video.string()});
  ASSERT_TRUE(server.ok());
  const std::string url = server.base() + "/v6/ads/video/1.mp4";
  auto ranged = [&](const std::string& range) {
    Raw raw(server.port());
    raw.send("GET /v6/ads/video/1.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + range + "\r\n\r\n");
    return raw.reply();
  };
  const std::string part = ranged("bytes=1048576-1048579");
  EXPECT_EQ(statusOf(part), 206);
  EXPECT_NE(part.find("Content-Range: bytes 1048576-1048579/50331648"), std::string::npos) << part.substr(0, 300);
  EXPECT_EQ(part.substr(part.size() - 4), std::string("\x07\x08\x09\x0a", 4));
  EXPECT_EQ(statusOf(ranged("bytes=0-1,4-5")), 416);
  EXPECT_EQ(statusOf(ranged("bytes=60000000-")), 416);

  const long before = server.peakKb();
  std::vector<std::future<kw::HttpResult>> downloads;
  for (int i = 0; i < 4; ++i)
    downloads.push_back(std::async(std::launch::async, [&] {
      kw::HttpClient client;
      kw::HttpRequest r;
      r.url = url;
      r.maxResponseBytes = 64 * 1024 * 1024;
      auto t = client.send(r);
      client.drain(60.0);
      return t->result();
    }));
  for (auto& d : downloads) {
    kw::HttpResult r = d.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 48u * 1024 * 1024);
  }
  EXPECT_LT(server.peakKb() - before, 16 * 1024) << "kB more at the peak";
}
