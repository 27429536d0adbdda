/*
 * Finds the folder of Mesa's drivers, from the environment or from where the vendor library was
 * loaded, and opens the driver there.
 */
#include "platform/window/MesaDriver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/SharedLibrary.h"

namespace kw {

void keepMesaDriverLoaded(const char* vendorLibrary, const char* entrySymbol) {
  std::string ignored;
  void* vendor = openLibrary(vendorLibrary, ignored);
  std::string dir;
  if (const char* paths = std::getenv("LIBGL_DRIVERS_PATH"); paths && *paths) {
    // Only the first folder of a colon-separated list is used.
    dir = std::string(paths).substr(0, std::string(paths).find(':'));
  } else if (vendor) {
    Dl_info info{};
    void* symbol = librarySymbol(vendor, entrySymbol);
    if (symbol && dladdr(symbol, &info) && info.dli_fname) {
      dir = info.dli_fname;
      // "/usr/lib/libEGL_mesa.so.0" becomes "/usr/lib/dri".
      dir = dir.substr(0, dir.rfind('/') + 1) + "dri";
    }
  }
  // Opened local: Mesa's own open makes it global.
  if (!dir.empty()) openLibrary((dir + "/swrast_dri.so").c_str(), ignored);
}

}  // namespace kw
