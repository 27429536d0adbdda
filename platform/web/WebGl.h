#pragma once
// The renderer's GL entry points in the browser: WebGL 2 through emscripten, with the few
// desktop GL 3.3 calls and shader forms that WebGL 2 spells differently translated on the way.

#include <string>

namespace kw::web {

/// The lookup the renderer loads its functions with (see GlFunctions.h).
void* glLookup(const char* name);
/// A desktop GLSL 3.30 source in its GLSL ES 3.00 form.
std::string toEssl(const std::string& source);

}  // namespace kw::web
