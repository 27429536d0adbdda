#include "platform/window/Sdl.h"

#include <dlfcn.h>

#include <mutex>

namespace kw::sdl {

#define KW_SDL_DEFINE(name) decltype(&::name) name = nullptr;
KW_SDL_FUNCTIONS(KW_SDL_DEFINE)
#undef KW_SDL_DEFINE

namespace {

// SDL2 has kept this soname for every 2.x release.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

bool loadAll(std::string& error) {
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown error");
    return false;
  }
#define KW_SDL_LOAD(name)                                           \
  name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!name) {                                                      \
    error = "SDL2 has no " #name;                                   \
    return false;                                                   \
  }
  KW_SDL_FUNCTIONS(KW_SDL_LOAD)
#undef KW_SDL_LOAD
  // The library stays loaded for the rest of the process, like a linked one.
  return true;
}

}  // namespace

bool load(std::string& error) {
  static std::once_flag once;
  static bool ok = false;
  static std::string why;
  std::call_once(once, [] { ok = loadAll(why); });
  error = why;
  return ok;
}

}  // namespace kw::sdl
