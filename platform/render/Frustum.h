#pragma once
// The six planes of a view-projection's clip volume, to leave out of a pass whatever lies
// wholly outside it. A software rasteriser shades every vertex it is given, on the thread
// that submits the draws, even of meshes it then clips away.
#include <glm/glm.hpp>

namespace kw {

struct Frustum {
  glm::vec4 planes[6];  ///< xyz the inward normal, w the offset: inside where dot(n, p) + w >= 0

  /// The clip volume of `viewProj` (OpenGL's, -w..w on every axis), in world space.
  static Frustum fromMatrix(const glm::mat4& viewProj);
  /// False only when the sphere lies wholly outside one plane (so near a corner it may
  /// answer true for a sphere just outside: that costs a draw, never a missing one).
  bool intersectsSphere(const glm::vec3& center, float radius) const;
  /// The same for the sphere swept from `a` to `b` (as conservative).
  bool intersectsCapsule(const glm::vec3& a, const glm::vec3& b, float radius) const;
};

}  // namespace kw
