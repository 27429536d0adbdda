// knitwalk-server --web: the browser build's files beside the API, with their types,
// compression and caching headers, and nothing else from the folder or above it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using servertest::ServerProcess;

// One request on its own connection; the whole reply as sent (head and body).
std::string request(int port, const std::string& path, const std::string& headers = "") {
  // A bare socket sends the path exactly as written, so `/play/../secret.txt` reaches the server
  // without being shortened on the way. When connecting fails the reply stays empty and status()
  // gives 0.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // `Connection: close` makes the server end the connection after its reply, and that is what
    // ends the read loop below. Extra headers must each bring their own line ending.
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
    if (::write(s, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
      char buf[65536];
      pollfd p{s, POLLIN, 0};
      // Waits at most 10 seconds for each next piece, so a server that hangs fails the test
      // instead of blocking it.
      while (::poll(&p, 1, 10000) > 0) {
        const ssize_t n = ::read(s, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
      }
    }
  }
  ::close(s);
  return reply;
}

// In "HTTP/1.1 200 OK" the code starts at index 9. A reply too short to hold one gives 0, which
// matches no expected status.
int status(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

// Searches the head only, so text in the body cannot pass for a header, and the leading line break
// ties the name to the start of a line. The name must match in case. The 4 skipped characters are
// that line break plus ": ". For the last header no line break follows, and substr then runs to
// the end of the head. A missing header gives an empty string.
std::string header(const std::string& reply, const std::string& name) {
  const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

std::string body(const std::string& reply) {
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

// Each test gets a folder with a complete build in `build` and, one level above what is served, a
// file that must not come out. The process id in the name keeps parallel runs apart.
class ServerWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kw-server-web-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "build");
    for (const char* name : {"index.html", "knitwalk.js", "sw.js", "manifest.webmanifest", "icon.png", "knitwalk.data"})
      std::ofstream(dir_ / "build" / name) << "content of " << name;
    // Long and of one letter, so that compression has a large and certain effect.
    std::ofstream(dir_ / "build" / "knitwalk.wasm") << std::string(100000, 'w');
    std::ofstream(dir_ / "secret.txt") << "not to be served";
  }
  // The server is a local of the test body and has already stopped by now, so its database is no
  // longer in use when the folder goes.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ServerWeb, ServesTheBuildsFilesWithTheirTypesAndNothingElse) {
  ServerProcess server(dir_ / "s.sqlite", {"--web", (dir_ / "build").string()});
  ASSERT_TRUE(server.ok());
  // A null type marks a path that must be refused; the header checks are skipped for it.
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  const Case cases[] = {
      {"/play/", 200, "text/html; charset=utf-8"},
      {"/play/index.html", 200, "text/html; charset=utf-8"},
      {"/play/knitwalk.js", 200, "text/javascript"},
      {"/play/knitwalk.wasm", 200, "application/wasm"},
      {"/play/knitwalk.data", 200, "application/octet-stream"},
      {"/play/manifest.webmanifest", 200, "application/manifest+json"},
      {"/play/icon.png", 200, "image/png"},
      {"/play/sw.js", 200, "text/javascript"},
      {"/play/..", 404, nullptr},
      {"/play/../secret.txt", 404, nullptr},
      {"/play/%2e%2e/secret.txt", 404, nullptr},
      {"/play/secret.txt", 404, nullptr},
      {"/secret.txt", 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string reply = request(server.port(), c.path);
    EXPECT_EQ(status(reply), c.status);
    // Checked for every path whatever its status, since an error page could also carry the file's
    // text.
    EXPECT_EQ(body(reply).find("not to be served"), std::string::npos);
    if (c.type) {
      EXPECT_EQ(header(reply, "Content-Type"), c.type);
      EXPECT_EQ(header(reply, "Cache-Control"), "no-cache");
      EXPECT_FALSE(header(reply, "ETag").empty());
    }
  }
  EXPECT_EQ(header(request(server.port(), "/play/sw.js"), "Service-Worker-Allowed"), "/play/");
  // Relative links resolve against the folder only when the address ends in a slash, hence the
  // redirect.
  const std::string bare = request(server.port(), "/play");
  EXPECT_EQ(status(bare), 302);
  EXPECT_EQ(header(bare, "Location"), "/play/");
  // The API is still there beside it.
  EXPECT_EQ(status(request(server.port(), "/")), 200);
}

TEST_F(ServerWeb, CompressesForAClientThatTakesItAndAnswersAnUnchangedFileWith304) {
  ServerProcess server(dir_ / "s.sqlite", {"--web", (dir_ / "build").string()});
  ASSERT_TRUE(server.ok());
  const std::string plain = request(server.port(), "/play/knitwalk.wasm");
  EXPECT_EQ(body(plain), std::string(100000, 'w'));
  EXPECT_EQ(header(plain, "Content-Encoding"), "");
  // The client offers br as well, and the server is expected to answer with gzip. The 100000 equal
  // letters must shrink below 1000 bytes, and the body must start with gzip's two marker bytes.
  const std::string gz = request(server.port(), "/play/knitwalk.wasm", "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(header(gz, "Content-Encoding"), "gzip");
  EXPECT_LT(body(gz).size(), 1000u);
  EXPECT_EQ(body(gz).substr(0, 2), "\x1f\x8b");
  // Sent back exactly as received, quotes included. A match gives 304 without a body, any other
  // tag the file again with 200.
  const std::string etag = header(plain, "ETag");
  const std::string again = request(server.port(), "/play/knitwalk.wasm", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(status(again), 304);
  EXPECT_TRUE(body(again).empty());
  EXPECT_EQ(status(request(server.port(), "/play/knitwalk.wasm", "If-None-Match: \"other\"\r\n")), 200);
}

TEST_F(ServerWeb, AFolderWithoutTheBuildStopsTheStartWithTheFileItLacks) {
  fs::remove(dir_ / "build" / "knitwalk.wasm");
  ServerProcess server(dir_ / "s.sqlite", {"--web", (dir_ / "build").string()});
  // The server exits before it prints its address, so the port stays 0. The exit status 1 shows
  // that it stopped by itself; a program that could not be started would give 127.
  EXPECT_FALSE(server.ok());
  EXPECT_EQ(server.stop(), 1);
}

}  // namespace
