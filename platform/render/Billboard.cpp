/*
 * Works out a billboard's world size and keeps it in its engine's render lists only while it is
 * enabled.
 */
#include "platform/render/Billboard.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Transform.h"
#include "platform/render/RenderLists.h"

namespace kw {

glm::vec2 Billboard::worldSize() const {
  glm::vec3 s = transform().lossyScale();
  // A size of 2 by 1 under scale 0.5 gives 1 by 0.5.
  return size * glm::vec2(s.x, s.y);
}

void Billboard::onEnable() { RenderLists::of(engine()).add(*this); }
void Billboard::onDisable() { RenderLists::of(engine()).remove(*this); }

KW_REGISTER_COMPONENT(Billboard) {
  type.field("sprite", &Billboard::sprite).field("size", &Billboard::size).field("color", &Billboard::color);
}

}  // namespace kw
