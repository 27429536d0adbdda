#include "platform/net/Curl.h"

#include <dlfcn.h>

#include <mutex>

namespace kw::cu {

#define KW_CURL_DEFINE(name) decltype(&::name) name = nullptr;
KW_CURL_FUNCTIONS(KW_CURL_DEFINE)
#undef KW_CURL_DEFINE

namespace {

// The soname has stayed 4 across every libcurl since 7.16.
constexpr const char* kLibrary = "libcurl.so.4";

bool loadAll(std::string& error) {
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown error");
    return false;
  }
#define KW_CURL_LOAD(name)                                          \
  name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!name) {                                                      \
    error = "libcurl has no " #name;                                \
    return false;                                                   \
  }
  KW_CURL_FUNCTIONS(KW_CURL_LOAD)
#undef KW_CURL_LOAD
  // The library stays loaded for the rest of the process, like a linked one.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "libcurl did not initialise";
    return false;
  }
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

}  // namespace kw::cu
