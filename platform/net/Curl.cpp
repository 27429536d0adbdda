#include "platform/net/Curl.h"

#include "platform/SharedLibrary.h"

namespace kw::cu {

#define KW_CURL_DEFINE(name) decltype(&::name) name = nullptr;
KW_CURL_FUNCTIONS(KW_CURL_DEFINE)
#undef KW_CURL_DEFINE

namespace {

// The soname has stayed 4 across every libcurl since 7.16.
constexpr const char* kLibrary = "libcurl.so.4";

bool loadAll(std::string& error) {
  void* handle = openLibrary(kLibrary, error);
  if (!handle) return false;
#define KW_CURL_LOAD(name) KW_LOAD_SYMBOL(handle, "libcurl", name)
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
  static LoadOnce once;
  return once.run(loadAll, error);
}

}  // namespace kw::cu
