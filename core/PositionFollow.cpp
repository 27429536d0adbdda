/*
 * Places the object at the source's position plus a world-space offset; the source's rotation is
 * not read, so the offset never turns.
 */
#include "core/PositionFollow.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

void PositionFollow::apply() {
  if (!constraintActive || !source) return;
  transform().setPosition(source->position() + offset);
}

KW_REGISTER_COMPONENT(PositionFollow) {
  type.field("source", &PositionFollow::source)
      .field("offset", &PositionFollow::offset)
      .field("constraintActive", &PositionFollow::constraintActive);
}

}  // namespace Quorvel
