#include "player/Character.h"

#include "platform/ComponentRegistry.h"
#include "player/Player.h"

namespace Quorvel {

void Character::onCollisionEnter(const kw::Collision& contact) {
  Player* p = player();
  if (!p) return;
  kw::GameObject* other = contact.gameObject();
  if (other && other->compareTag("Climbable") && p->canClimb) p->StartClimb();
  // The player's own contact handler: the body is on this object, the player above it.
  p->OnCharacterContact(contact);
}

KW_REGISTER_COMPONENT(Character) {
  type.field("speed", &Character::speed)
      .field("rb", &Character::rb)
      .field("canMove", &Character::canMove)
      .field("animator", &Character::animator)
      .field("SMRenderer", &Character::SMRenderer);
}

}  // namespace Quorvel
