#include "platform/services/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/UrlCheck.h"

extern char** environ;

namespace kw {

KW_REGISTER_SYSTEM(Browser, 48) { engine.addSystem(std::make_unique<Browser>(engine)); }

Browser* Browser::of(const Engine& engine) { return engine.system<Browser>(); }

bool Browser::open(std::string_view url) {
  std::string u(url);
  if (std::string why; !checkUrl(u, why)) {
    log::error("refused to open the address \"" + printable(u) + "\": " + why);
    return false;
  }
  opened_.push_back(u);
  if (engine_.settings().headless) return true;
  // Spawned directly, never through a shell: the address is one argument and nothing else.
  pid_t pid;
  char* argv[] = {const_cast<char*>("xdg-open"), u.data(), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    log::error("cannot open the address: xdg-open is not available");
    return false;
  }
  launchers_.push_back(pid);
  return true;
}

bool openURL(const Engine& engine, std::string_view url) {
  Browser* browser = Browser::of(engine);
  return browser && browser->open(url);
}

void Browser::endFrame(Engine&) {
  // A launcher exits once the browser has the address; reaped, it leaves no zombie.
  if (launchers_.empty()) return;
  std::erase_if(launchers_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace kw
