/*
 * Sizes a quad and shifts it toward the eye by its object's transform, and keeps it in the render
 * lists while enabled.
 */
#include "platform/render/Billboard.h"

#include <algorithm>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Transform.h"
#include "platform/render/RenderLists.h"

namespace kw {

glm::vec2 Billboard::worldSize() const {
  glm::vec3 s = transform().lossyScale();
  return size * glm::vec2(s.x, s.y);
}

glm::vec3 Billboard::drawnCenter(const glm::vec3& eye) const {
  const glm::vec3 at = transform().position();
  if (towardEye == 0.0f) return at;
  const glm::vec3 toEye = eye - at;
  const float distance = glm::length(toEye);
  // Only the y scale stretches the offset, while worldSize uses both x and y.
  const float scale = transform().lossyScale().y;
  // Never past the eye: a mark right at the camera stays where it is.
  const float shift = std::min(towardEye * scale, distance * 0.5f);
  // With towardEye 2, scale 1 and the eye 3 m away, the shift is capped at 1.5 m; at zero distance
  // the division would give NaN.
  return distance > 1e-5f ? at + toEye * (shift / distance) : at;
}

void Billboard::onEnable() { RenderLists::of(engine()).add(*this); }
void Billboard::onDisable() { RenderLists::of(engine()).remove(*this); }

KW_REGISTER_COMPONENT(Billboard) {
  type.field("sprite", &Billboard::sprite)
      .field("size", &Billboard::size)
      .field("color", &Billboard::color)
      .field("towardEye", &Billboard::towardEye);
}

}  // namespace kw
