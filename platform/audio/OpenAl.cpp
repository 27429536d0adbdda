#include "platform/audio/OpenAl.h"

#include "platform/SharedLibrary.h"

namespace kw::al {

#define KW_AL_DEFINE(name) decltype(&::name) name = nullptr;
KW_AL_FUNCTIONS(KW_AL_DEFINE)
#undef KW_AL_DEFINE

namespace {

// OpenAL Soft and the other implementations share this soname.
constexpr const char* kLibrary = "libopenal.so.1";

bool loadAll(std::string& error) {
  void* handle = openLibrary(kLibrary, error);
  if (!handle) return false;
#define KW_AL_LOAD(name) KW_LOAD_SYMBOL(handle, "OpenAL", name)
  KW_AL_FUNCTIONS(KW_AL_LOAD)
#undef KW_AL_LOAD
  // The library stays loaded for the rest of the process, like a linked one.
  return true;
}

}  // namespace

bool load(std::string& error) {
  static LoadOnce once;
  return once.run(loadAll, error);
}

}  // namespace kw::al
