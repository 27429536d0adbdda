#pragma once
// Libraries opened on first use instead of linked: a run that never opens a window, plays a
// sound, makes a request or shows a video does not pay for loading them at start. Each
// library's functions are pointers, filled from its handle by KW_LOAD_SYMBOL.
#include <mutex>
#include <span>
#include <string>

namespace kw {

/// Opens `soname` for the rest of the process; null with `error` set when it cannot.
void* openLibrary(const char* soname, std::string& error);
/// The address of `name` in `handle`; null when the library has none.
void* librarySymbol(void* handle, const char* name);
/// The address of `name` in the first of `handles` that has it.
void* librarySymbol(std::span<void* const> handles, const char* name);

/// One library's loading, run once per process from any thread (later callers wait for the
/// first) and answered the same way every time after.
class LoadOnce {
 public:
  bool run(bool (*loadAll)(std::string&), std::string& error);

 private:
  std::once_flag once_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace kw

/// Inside a `bool loadAll(std::string& error)`: sets the pointer `name` from `handle` (one
/// handle or a span of them), or
/// says which function `library` lacks and returns false.
#define KW_LOAD_SYMBOL(handle, library, name)                                     \
  name = reinterpret_cast<decltype(&::name)>(::kw::librarySymbol(handle, #name)); \
  if (!name) {                                                                    \
    error = library " has no " #name;                                             \
    return false;                                                                 \
  }
