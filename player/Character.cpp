#include "player/Character.h"

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace Quorvel {

void Character::awake() {
  QVBehaviour::awake();
  if (!rb) rb = gameObject().getComponent<kw::Rigidbody>();
  if (!animator) animator = gameObject().getComponent<kw::AnimationController>();
}

KW_REGISTER_COMPONENT(Character) {
  type.field("speed", &Character::speed).field("rb", &Character::rb).field("animator", &Character::animator);
}

}  // namespace Quorvel
