#pragma once
// The reference game server as a child process on a free loopback port with its own
// database, stopped (SIGTERM, then waited for) when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"

namespace servertest {

class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& db, std::vector<std::string> extra = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      std::vector<std::string> args = {KW_SERVER_EXE, "--port", "0", "--db", db.string()};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(KW_SERVER_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line says where it listens: "listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return port_ > 0; }
  pid_t pid() const { return pid_; }
  /// kB of the largest resident size it has had (VmHWM), 0 when unknown.
  long peakKb() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// Exit status once stopped; -1 when it died of a signal other than ours.
  int stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit_;
  }
  /// Whether it is still running (it did not crash).
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_ = 0;
};

/// One request to the server, waited for (tests only).
inline kw::HttpResult request(const std::string& method, const std::string& url, const std::string& body = "") {
  kw::HttpClient client;
  kw::HttpRequest r;
  r.method = method;
  r.url = url;
  r.body = body;
  if (method == "POST") r.headers.emplace_back("Content-Type", "application/json");
  auto t = client.send(r);
  client.drain(10.0);
  return t->result();
}

}  // namespace servertest
