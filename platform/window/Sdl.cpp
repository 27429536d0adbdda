#include "platform/window/Sdl.h"

#include "platform/SharedLibrary.h"

namespace kw::sdl {

#define KW_SDL_DEFINE(name) decltype(&::name) name = nullptr;
KW_SDL_FUNCTIONS(KW_SDL_DEFINE)
#undef KW_SDL_DEFINE

namespace {

bool loadAll(std::string& error) {
  void* handle = openLibrary(kLibrary, error);
  if (!handle) return false;
#define KW_SDL_LOAD(name) KW_LOAD_SYMBOL(handle, "SDL2", name)
  KW_SDL_FUNCTIONS(KW_SDL_LOAD)
#undef KW_SDL_LOAD
  // The library stays loaded for the rest of the process, like a linked one.
  return true;
}

}  // namespace

bool load(std::string& error) {
  static LoadOnce once;
  return once.run(loadAll, error);
}

}  // namespace kw::sdl
