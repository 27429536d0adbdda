// Links in the browser: the checked address opened in a new tab that cannot reach back into
// the game's page (noopener).
#include <emscripten.h>

#include "platform/services/Browser.h"

namespace kw {

bool Browser::launch(std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
  return true;
}

void Browser::endFrame(Engine&) {}

}  // namespace kw
