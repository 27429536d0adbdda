// Raw bytes on a connection to the reference server, through its own framing: request lines,
// headers, chunked and sized bodies, keep-alive, ranges. The server reads within its bounds
// and never takes more of a body than the limit allows, however it is framed.
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "FuzzSupport.h"
#include "server/Database.h"
#include "server/GuardedServer.h"
#include "server/Routes.h"

namespace {
server::GuardedServer* g_server = nullptr;  // never destroyed: the process ends with it
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string file = (fuzz::scratch() / "server.sqlite").string();
  static server::Database db(file);
  fuzz::check(db.ok(), "database");
  server::ConnectionLimits limits;
  limits.maxBodyBytes = 4096;
  limits.headTimeout = limits.bodyTimeout = limits.idleTimeout = limits.writeTimeout = std::chrono::milliseconds(200);
  g_server = new server::GuardedServer(limits);
  const std::string video = (fuzz::scratch() / "promo.mp4").string();
  fuzz::writeFile(video, std::string(10000, 'v'));
  static server::ServerContext context{db, file, limits.maxBodyBytes, video};
  fuzz::check(server::registerSessionRoutes(*g_server, context) && server::registerAdsRoutes(*g_server, context) &&
                  server::registerPageRoutes(*g_server, context),
              "routes");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // The client side writes the input and reads whatever comes back until the server closes.
  std::thread client([fd = pair[1], data, size] {
    size_t sent = 0;
    while (sent < size) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  });
  g_server->serve(pair[0]);
  client.join();
  return 0;
}
