// Links in the browser: the same checked address, opened in a new tab that cannot reach
// back into the game's page (noopener).
#include <emscripten.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/UrlCheck.h"
#include "platform/services/Browser.h"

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
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, u.c_str());
  return true;
}

bool openURL(const Engine& engine, std::string_view url) {
  Browser* browser = Browser::of(engine);
  return browser && browser->open(url);
}

void Browser::endFrame(Engine&) {}

}  // namespace kw
