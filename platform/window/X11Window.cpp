#include "platform/window/X11Window.h"

#include <SDL_syswm.h>

#include <string>

#include "platform/SharedLibrary.h"
#include "platform/window/Sdl.h"

namespace kw {

unsigned long x11WindowOf(SDL_Window* window) {
  // The library is loaded already (the window is SDL's); this only finds the function.
  static const auto getInfo = [] {
    std::string ignored;
    void* sdl = openLibrary(sdl::kLibrary, ignored);
    return reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(sdl ? librarySymbol(sdl, "SDL_GetWindowWMInfo")
                                                                  : nullptr);
  }();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!getInfo || !getInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace kw
