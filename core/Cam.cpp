/*
 * Publishes the camera rig as the shared CAM and remembers its camera's local position at
 * creation, so that each level start can return the camera there.
 */
#include "core/Cam.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Tween.h"

namespace Quorvel {

void Cam::awake() {
  QVBehaviour::awake();
  setCam(this);
  if (qvCamera) _basePos = qvCamera->transform().localPosition();
}

void Cam::ResetForLevelStart() {
  kw::Tweens& tweens = engine().tweens();
  // Killed before the position is set: a tween still running would move the camera away again.
  tweens.kill(transform(), false);
  if (qvCamera) {
    tweens.kill(qvCamera->transform(), false);
    qvCamera->transform().setLocalPosition(_basePos);
  }
  if (PositionConstraint) PositionConstraint->setEnabled(true);
}

KW_REGISTER_COMPONENT(Cam) {
  type.field("qvCamera", &Cam::qvCamera).field("PositionConstraint", &Cam::PositionConstraint);
}

}  // namespace Quorvel
