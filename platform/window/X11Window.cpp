/*
 * Reaches past SDL to the X11 window beneath it, finding the SDL and Xlib functions by name at run
 * time. Both public functions first go through x11InfoOf, which fills in the display and window id
 * or reports failure. On failure one returns 0 and the other leaves the window alone.
 */
#include "platform/window/X11Window.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/SharedLibrary.h"
#include "platform/window/Sdl.h"

namespace kw {

namespace {

bool x11InfoOf(SDL_Window* window, SDL_SysWMinfo& info) {
  // The library is loaded already (the window is SDL's); this only finds the function.
  static const auto getInfo = [] {
    std::string ignored;
    void* sdl = openLibrary(sdl::kLibrary, ignored);
    return reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(sdl ? librarySymbol(sdl, "SDL_GetWindowWMInfo")
                                                                  : nullptr);
  }();
  // SDL reads this version before filling the struct and refuses the call if it is unset.
  SDL_VERSION(&info.version);
  return getInfo && getInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

unsigned long x11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11InfoOf(window, info) ? info.info.x11.window : 0;
}

void keepAspectOnX11(SDL_Window* window, int width, int height) {
  SDL_SysWMinfo info;
  if (width <= 0 || height <= 0 || !x11InfoOf(window, info)) return;
  // libX11 is loaded by SDL's X11 driver already.
  struct Xlib {
    decltype(&::XAllocSizeHints) alloc = nullptr;
    decltype(&::XGetWMNormalHints) get = nullptr;
    decltype(&::XSetWMNormalHints) set = nullptr;
    decltype(&::XFree) free = nullptr;
  };
  // Looked up on the first call that gets this far; a failed lookup is kept too, and never
  // retried.
  static const Xlib x = [] {
    Xlib l;
    std::string ignored;
    if (void* lib = openLibrary("libX11.so.6", ignored)) {
      l.alloc = reinterpret_cast<decltype(l.alloc)>(librarySymbol(lib, "XAllocSizeHints"));
      l.get = reinterpret_cast<decltype(l.get)>(librarySymbol(lib, "XGetWMNormalHints"));
      l.set = reinterpret_cast<decltype(l.set)>(librarySymbol(lib, "XSetWMNormalHints"));
      l.free = reinterpret_cast<decltype(l.free)>(librarySymbol(lib, "XFree"));
    }
    return l;
  }();
  if (!x.alloc || !x.get || !x.set || !x.free) return;
  XSizeHints* hints = x.alloc();
  if (!hints) return;
  // Setting replaces the whole property, so the present hints are read first and only the aspect
  // changes.
  long supplied = 0;
  x.get(info.info.x11.display, info.info.x11.window, hints, &supplied);  // SDL's minimum size stays
  hints->flags |= PAspect;
  // Equal minimum and maximum pin the ratio: with 416:896, a width of 832 goes with a height of
  // 1792.
  hints->min_aspect.x = hints->max_aspect.x = width;
  hints->min_aspect.y = hints->max_aspect.y = height;
  x.set(info.info.x11.display, info.info.x11.window, hints);
  x.free(hints);
}

}  // namespace kw
