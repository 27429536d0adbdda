#pragma once
// The X11 side of an SDL window, for what SDL does not offer, kept apart: SDL's
// window-manager header brings in Xlib, whose macros (Status, None, Bool) would clash with
// names elsewhere.
#include <SDL.h>

namespace kw {

/// The X11 window id of `window`; 0 when it is not an X11 window.
unsigned long x11WindowOf(SDL_Window* window);

/// Asks the window manager to keep the window's shape at width:height when the player
/// resizes it; nothing on other video drivers.
void keepAspectOnX11(SDL_Window* window, int width, int height);

}  // namespace kw
