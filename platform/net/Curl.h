#pragma once
// libcurl's functions, reached through pointers that are filled when the first request is
// made. The library (and the forty more it pulls in: TLS, Kerberos, LDAP, SSH) is then
// loaded with dlopen: linked into the program it cost every start time and memory
// (docs/costs.md), though most runs make no request at all. Only the HTTP client includes this.
// Without the type-checking macros the functions can be named through pointers.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <string>

namespace kw::cu {

#define KW_CURL_FUNCTIONS(X)                                                                                          \
  X(curl_easy_cleanup)                                                                                                \
  X(curl_easy_getinfo)                                                                                                \
  X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_strerror) X(curl_free) X(curl_global_init)                        \
      X(curl_multi_add_handle) X(curl_multi_cleanup) X(curl_multi_info_read) X(curl_multi_init) X(curl_multi_perform) \
          X(curl_multi_poll) X(curl_multi_remove_handle) X(curl_slist_append) X(curl_slist_free_all) X(curl_url)      \
              X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)

#define KW_CURL_DECLARE(name) extern decltype(&::name) name;
KW_CURL_FUNCTIONS(KW_CURL_DECLARE)
#undef KW_CURL_DECLARE

/// Loads the library and initialises it once (any thread; later calls wait for the first);
/// false with the reason when it or one of the functions is missing.
bool load(std::string& error);

}  // namespace kw::cu
