#pragma once
// The X11 window behind an SDL window, kept apart: SDL's window-manager header brings in
// Xlib, whose macros (Status, None, Bool) would clash with names elsewhere.
#include <SDL.h>

namespace kw {

/// The X11 window id of `window`; 0 when it is not an X11 window.
unsigned long x11WindowOf(SDL_Window* window);

}  // namespace kw
