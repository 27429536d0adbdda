#include "platform/render/Billboard.h"

#include "platform/ComponentRegistry.h"
#include "platform/Transform.h"

namespace kw {

glm::vec2 Billboard::worldSize() const {
  glm::vec3 s = transform().lossyScale();
  return size * glm::vec2(s.x, s.y);
}

KW_REGISTER_COMPONENT(Billboard) {
  type.field("sprite", &Billboard::sprite).field("size", &Billboard::size).field("color", &Billboard::color);
}

}  // namespace kw
