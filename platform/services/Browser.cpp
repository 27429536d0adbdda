/*
 * Checks an address, records it and hands it to launch unless the engine is headless; openURL does
 * the same through the engine's Browser.
 */
#include "platform/services/Browser.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/UrlCheck.h"

namespace kw {

KW_REGISTER_SYSTEM(Browser, 48) { engine.addSystem(std::make_unique<Browser>(engine)); }

Browser* Browser::of(const Engine& engine) { return engine.system<Browser>(); }

bool Browser::open(std::string_view url) {
  std::string u(url);
  if (std::string why; !checkUrl(u, why)) {
    log::error("refused to open the address \"" + printable(u) + "\": " + why);
    return false;
  }
  // Recorded before launching, so headless runs and failed launches leave their address here too.
  opened_.push_back(u);
  if (engine_.settings().headless) return true;
  return launch(u);
}

bool openURL(const Engine& engine, std::string_view url) {
  Browser* browser = Browser::of(engine);
  return browser && browser->open(url);
}

}  // namespace kw
