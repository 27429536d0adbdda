// The desktop's browser: the address handed to xdg-open.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/Log.h"
#include "platform/services/Browser.h"

extern char** environ;

namespace kw {

bool Browser::launch(std::string& url) {
  // Spawned directly, never through a shell: the address is one argument and nothing else.
  pid_t pid;
  char* argv[] = {const_cast<char*>("xdg-open"), url.data(), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    log::error("cannot open the address: xdg-open is not available");
    return false;
  }
  launchers_.push_back(pid);
  return true;
}

void Browser::endFrame(Engine&) {
  // A launcher exits once the browser has the address; reaped, it leaves no zombie.
  if (launchers_.empty()) return;
  std::erase_if(launchers_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace kw
