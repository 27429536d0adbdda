// OpenAL in the browser: emscripten's own (Web Audio), linked in; there is no library to load.
#include "platform/audio/OpenAl.h"

namespace kw::al {

#define KW_AL_DEFINE(name) decltype(&::name) name = &::name;
KW_AL_FUNCTIONS(KW_AL_DEFINE)
#undef KW_AL_DEFINE

bool load(std::string&) { return true; }

}  // namespace kw::al
