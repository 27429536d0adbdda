#include "platform/WindowHooks.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace kw {

// Stand-ins until the window layer exists: every run is headless.
bool windowAvailable() { return false; }
bool createWindowSystems(Engine&) { return false; }
std::map<std::string, Scenario::Handler> scenarioHandlers(Engine&) { return {}; }
bool takeScreenshot(Engine&, const std::string& file) {
  log::error("cannot write the screenshot " + file + ": no window");
  return false;
}

}  // namespace kw
