#pragma once
// The renderer's own GL pieces: its shader programs' sources, compiling and linking them, and
// setting their uniforms. Private to platform/render/Renderer*.cpp.
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "platform/render/GlFunctions.h"

namespace kw::rendergl {

extern const char* const kLitVertex;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kRestoreDepthFragment;
extern const char* const kSpriteVertex;
extern const char* const kSpriteFragment;
/// A picture as it is (the cheapest pass onto the window).
extern const char* const kCopyFragment;
/// The 3D (its edges smoothed when `smooth`) and the UI over it, in one pass onto the window.
std::string compositeSource(bool smooth);

/// The lit program's fragment source with its shadow filter: 1 lookup (filtered or not, as the
/// map's texture is), 4 filtered ones half a texel apart, or 9 a texel apart.
std::string litFragmentSource(int shadowTaps);
/// A program from a vertex and a fragment source; 0 (and `error` set) when either fails.
unsigned link(const char* vs, const char* fs, std::string& error);

/// An RGBA8 texture of `width` x `height` for drawing into, read with `filter` and clamped
/// at its edges; left bound.
unsigned makeColorTarget(int width, int height, int filter);

inline int loc(unsigned program, const char* name) { return gl::GetUniformLocation(program, name); }
inline void setMat4(unsigned p, const char* n, const glm::mat4& m) {
  gl::UniformMatrix4fv(loc(p, n), 1, GL_FALSE, glm::value_ptr(m));
}
inline void setVec3(unsigned p, const char* n, const glm::vec3& v) { gl::Uniform3f(loc(p, n), v.x, v.y, v.z); }

}  // namespace kw::rendergl
