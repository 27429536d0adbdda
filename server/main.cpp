// knitwalk-server: the reference game server. Stores the analytics sessions the game
// uploads and shows them on a read-only page. Listens on the local machine unless told
// otherwise.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "server/Database.h"
#include "server/GuardedServer.h"
#include "server/Routes.h"

namespace {

const char* kUsage =
    "usage: knitwalk-server [--port N] [--db FILE] [--bind ADDRESS]\n"
    "  --port N        port to listen on (default 3000; 0 picks a free one)\n"
    "  --db FILE       SQLite database of the stored sessions (default knitwalk-server.sqlite)\n"
    "  --bind ADDRESS  address to listen on (default 127.0.0.1, the local machine only)\n"
    "  --web FOLDER    serve the browser build in FOLDER (build-web/) at /play/\n"
    "  --promo-video FILE  the cross-promotion video to serve (tools/make_promo_video makes one)\n"
    "  --per-address N     connections served at once for one client address (default 8)\n"
    "  --head-timeout S    seconds a request's head may take to arrive (default 5)\n"
    "  --body-timeout S    seconds a request's body may take to arrive (default 15)\n"
    "  --help          this text\n"
    "Prints \"listening on http://ADDRESS:PORT\" once it accepts connections.\n";

// The defaults below are written out again by hand in kUsage, so a change to one needs the same
// change in the other. The defaults of the limits come from ConnectionLimits.
struct Options {
  int port = 3000;
  std::string db = "knitwalk-server.sqlite";
  std::string bind = "127.0.0.1";
  std::string promoVideo;
  std::string web;
  server::ConnectionLimits limits;
  bool help = false;
};

// Stops at the first bad argument, with `error` set and `o` partly filled. --help does not end the
// loop, so "--help --port x" is still an error.
bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument by moving the loop's own index, whatever that argument looks like:
    // "--db --help" names a database "--help".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--port") {
      if (!value(v)) return false;
      char* end = nullptr;
      long p = std::strtol(v.c_str(), &end, 10);
      // The empty check is needed because strtol reads "" as 0 with *end at the terminator, which
      // would pass for port 0. *end rejects "80x", and a number too big for long is clamped to
      // LONG_MAX and so fails the range check.
      if (v.empty() || *end || p < 0 || p > 65535) {
        error = "--port: not a port number: " + v;
        return false;
      }
      o.port = static_cast<int>(p);
    } else if (a == "--db") {
      if (!value(o.db)) return false;
    } else if (a == "--bind") {
      if (!value(o.bind)) return false;
    } else if (a == "--web") {
      if (!value(o.web)) return false;
    } else if (a == "--promo-video") {
      if (!value(o.promoVideo)) return false;
    } else if (a == "--per-address" || a == "--head-timeout" || a == "--body-timeout") {
      if (!value(v)) return false;
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > 100000) {
        error = a + ": not a whole number from 1 to 100000: " + v;
        return false;
      }
      if (a == "--per-address")
        o.limits.perAddress = static_cast<int>(n);
      else
        (a == "--head-timeout" ? o.limits.headTimeout : o.limits.bodyTimeout) = std::chrono::seconds(n);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // Exit codes: 2 for a bad command line, 1 for a failed start or listen, 0 for help and a normal
  // stop.
  if (!parse(argc, argv, options, error)) {
    std::fprintf(stderr, "knitwalk-server: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  // Declared before `http`, so it is destroyed after the server whose routes use it.
  server::Database db(options.db);
  if (!db.ok()) {
    std::fprintf(stderr, "knitwalk-server: cannot open %s: %s\n", options.db.c_str(), db.error().c_str());
    return 1;
  }

  // The signals are taken by one thread that stops the server, so that the pool's threads
  // never run a handler and the database closes cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so this must come before any thread
  // is started. sigwait below also needs the signals blocked.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  server::ServerContext context{db, options.db, options.limits.maxBodyBytes, options.promoVideo};
  server::GuardedServer http(options.limits);
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain");
  });
  if (!server::registerSessionRoutes(http, context) || !server::registerAdsRoutes(http, context) ||
      !server::registerPageRoutes(http, context)) {
    std::fprintf(stderr, "knitwalk-server: cannot prepare the database %s\n", options.db.c_str());
    return 1;
  }

  if (!options.web.empty() && !server::registerWebRoutes(http, options.web, error)) {
    std::fprintf(stderr, "knitwalk-server: --web: %s\n", error.c_str());
    return 1;
  }

  int port = options.port;
  if (port == 0) {
    // With port 0 the system picks the port and the call returns it, or a negative number on
    // failure. Both branches turn failure into 0, which is never a bound port.
    port = http.bind_to_any_port(options.bind);
    if (port < 0) port = 0;
  } else if (!http.bind_to_port(options.bind, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "knitwalk-server: cannot listen on %s:%d\n", options.bind.c_str(), options.port);
    return 1;
  }
  std::printf("listening on http://%s:%d\n", options.bind.c_str(), port);
  // Stdout to a pipe is buffered in full, so without the flush a program waiting for this line to
  // learn the port would not see it while the server runs.
  std::fflush(stdout);

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    http.stop();
  });
  // Detached, not joined: if listening ends without a signal, sigwait is still blocked and a join
  // would never return.
  stopper.detach();
  // Blocks until the stopper calls http.stop(). Then main returns normally and the destructors
  // run.
  bool ok = http.listen_after_bind();
  return ok ? 0 : 1;
}
