#include "platform/video/Ffmpeg.h"

#include <dlfcn.h>

#include <mutex>

namespace kw::ff {

#define KW_FF_DEFINE(name) decltype(&::name) name = nullptr;
KW_FF_FUNCTIONS(KW_FF_DEFINE)
#undef KW_FF_DEFINE

namespace {

#define KW_STR2(x) #x
#define KW_STR(x) KW_STR2(x)
// The major versions the headers were built against: a library of another major version
// would not match these declarations.
const char* const kLibraries[] = {
    "libavutil.so." KW_STR(LIBAVUTIL_VERSION_MAJOR), "libswscale.so." KW_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." KW_STR(LIBAVCODEC_VERSION_MAJOR), "libavformat.so." KW_STR(LIBAVFORMAT_VERSION_MAJOR)};

bool loadAll(std::string& error) {
  void* handles[std::size(kLibraries)] = {};
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      error = std::string("cannot load ") + kLibraries[i] + ": " + (why ? why : "unknown error");
      return false;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* h : handles)
      if (void* f = dlsym(h, name)) return f;
    return nullptr;
  };
#define KW_FF_LOAD(name)                                   \
  name = reinterpret_cast<decltype(&::name)>(find(#name)); \
  if (!name) {                                             \
    error = "FFmpeg has no " #name;                        \
    return false;                                          \
  }
  KW_FF_FUNCTIONS(KW_FF_LOAD)
#undef KW_FF_LOAD
  // The libraries stay loaded for the rest of the process, like linked ones.
  avformat_network_init();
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

}  // namespace kw::ff
