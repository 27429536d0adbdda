// The browser build links what it uses: no library is opened at run time.
#include "platform/SharedLibrary.h"

namespace kw {

void* openLibrary(const char* soname, std::string& error) {
  error = std::string("no ") + soname + " in the browser";
  return nullptr;
}

void* librarySymbol(void*, const char*) { return nullptr; }

void* librarySymbol(std::span<void* const>, const char*) { return nullptr; }

bool LoadOnce::run(bool (*loadAll)(std::string&), std::string& error) {
  std::call_once(once_, [&] { ok_ = loadAll(why_); });
  error = why_;
  return ok_;
}

}  // namespace kw
