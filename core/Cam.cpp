/*
 * Registers the rig through setCam and takes the camera's local position at creation as its base
 * offset.
 */
#include "core/Cam.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

void Cam::awake() {
  QVBehaviour::awake();
  setCam(this);
  if (qvCamera) _basePos = qvCamera->transform().localPosition();
}

KW_REGISTER_COMPONENT(Cam) {
  type.field("qvCamera", &Cam::qvCamera).field("PositionConstraint", &Cam::PositionConstraint);
}

}  // namespace Quorvel
