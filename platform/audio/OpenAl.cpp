#include "platform/audio/OpenAl.h"

#include <dlfcn.h>

#include <mutex>

namespace kw::al {

#define KW_AL_DEFINE(name) decltype(&::name) name = nullptr;
KW_AL_FUNCTIONS(KW_AL_DEFINE)
#undef KW_AL_DEFINE

namespace {

// OpenAL Soft and the other implementations share this soname.
constexpr const char* kLibrary = "libopenal.so.1";

bool loadAll(std::string& error) {
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown error");
    return false;
  }
#define KW_AL_LOAD(name)                                            \
  name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!name) {                                                      \
    error = "OpenAL has no " #name;                                 \
    return false;                                                   \
  }
  KW_AL_FUNCTIONS(KW_AL_LOAD)
#undef KW_AL_LOAD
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

}  // namespace kw::al
