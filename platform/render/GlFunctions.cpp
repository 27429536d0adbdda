/*
 * Defines the OpenGL function pointers, null at first, and fills them by name from the caller's
 * lookup.
 */
#include "platform/render/GlFunctions.h"

namespace kw::gl {

#define KW_GL_DEFINE(type, name) type name = nullptr;
KW_GL_FUNCTIONS(KW_GL_DEFINE)
#undef KW_GL_DEFINE

bool load(ProcLookup lookup, std::string& error) {
// Clear is looked up as "glClear"; a failure leaves the pointers loaded before it set.
#define KW_GL_LOAD(type, name)                            \
  name = reinterpret_cast<type>(lookup("gl" #name));      \
  if (!name) {                                            \
    error = "the OpenGL function gl" #name " is missing"; \
    return false;                                         \
  }
  KW_GL_FUNCTIONS(KW_GL_LOAD)
#undef KW_GL_LOAD
  return true;
}

}  // namespace kw::gl
