#include "platform/window/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kw {

bool sessionBusConfigured(const char* address, const char* runtimeDir) {
  if (address && *address) return true;
  if (!runtimeDir || !*runtimeDir) return false;
  struct stat st {};
  return stat((std::string(runtimeDir) + "/bus").c_str(), &st) == 0;
}

void withoutBusAutolaunch() {
  if (sessionBusConfigured(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"))) return;
  // An address of a kind libdbus does not know: it fails at once instead of launching.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace kw
