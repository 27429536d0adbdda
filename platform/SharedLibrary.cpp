/*
 * Wraps dlopen and dlsym so that failure comes back as null, for opening also with a message, and
 * runs a loader once, keeping its answer.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace kw {

void* openLibrary(const char* soname, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
  }
  return handle;
}

void* librarySymbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

void* librarySymbol(std::span<void* const> handles, const char* name) {
  for (void* h : handles)
    if (void* f = librarySymbol(h, name)) return f;
  return nullptr;
}

bool LoadOnce::run(bool (*loadAll)(std::string&), std::string& error) {
  std::call_once(once_, [&] { ok_ = loadAll(why_); });
  error = why_;
  return ok_;
}

}  // namespace kw
