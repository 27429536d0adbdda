#pragma once
// Mesa's driver kept loaded for the rest of the process. Opening the first OpenGL context
// loads it, and with it LLVM: dynamic loading and static initialisers (docs/costs.md) that
// need nothing from the window, so a worker opens it while SDL video starts. Held open, it
// also outlives each context: a display's end unloads it otherwise, and what it allocated
// would read as leaked to the leak checker of sanitizer builds.

namespace kw {

/// Opens the software rasteriser's driver file (Mesa ships its drivers as one file under
/// several names, so it loads whichever the context uses) from the "dri" folder beside
/// `vendorLibrary` (libGLX_mesa.so.0 or libEGL_mesa.so.0, found by its `entrySymbol`), or
/// from LIBGL_DRIVERS_PATH. Without Mesa nothing is opened. The vendor library stays open
/// too: Mesa's EGL keeps its displays until the process ends.
void keepMesaDriverLoaded(const char* vendorLibrary, const char* entrySymbol);

}  // namespace kw
