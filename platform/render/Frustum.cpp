#include "platform/render/Frustum.h"

namespace kw {

Frustum Frustum::fromMatrix(const glm::mat4& m) {
  // Rows of the matrix (glm is column-major): a point is inside where -w <= x, y, z <= w.
  const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  Frustum f;
  f.planes[0] = row3 + row0;
  f.planes[1] = row3 - row0;
  f.planes[2] = row3 + row1;
  f.planes[3] = row3 - row1;
  f.planes[4] = row3 + row2;
  f.planes[5] = row3 - row2;
  for (glm::vec4& p : f.planes) {
    const float length = glm::length(glm::vec3(p));
    if (length > 0.0f) p /= length;  // so that distances are in metres and compare with a radius
  }
  return f;
}

bool Frustum::intersectsSphere(const glm::vec3& center, float radius) const {
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
  return true;
}

bool Frustum::intersectsCapsule(const glm::vec3& a, const glm::vec3& b, float radius) const {
  for (const glm::vec4& p : planes) {
    const glm::vec3 n(p);
    if (glm::dot(n, a) + p.w < -radius && glm::dot(n, b) + p.w < -radius) return false;
  }
  return true;
}

}  // namespace kw
