/*
 * Polls the player's costume to show this finger's first two children, and hands over to the next
 * finger when the player enters the trigger. The two paths are independent: the costume doesn't
 * hold back the handover.
 */
#include "world/FingerTutoGameobject.h"

#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "player/Player.h"
#include "world/CostumeField.h"

namespace Quorvel {

void FingerTutoGameobject::update() {
  if (costumeDependence == Game::Costumes::none) return;
  Player* p = player();
  if (!p || p->currentCostume != costumeDependence) return;
  // Only switched on: a later change of costume leaves them as they are.
  for (size_t i = 0; i < 2; ++i)
    if (kw::Transform* c = transform().child(i)) c->gameObject().setActive(true);
}

void FingerTutoGameobject::onTriggerEnter(kw::Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  Player* p = player();
  // Returns before anything changes, so the finger stays and a later entry without Grandma still
  // counts.
  if (p && p->moveGrandma) return;
  if (nextFinger) nextFinger->gameObject().setActive(true);
  engine().scene().destroy(&gameObject());
}

KW_REGISTER_COMPONENT(FingerTutoGameobject) {
  type.field("costumeDependence", &FingerTutoGameobject::costumeDependence)
      .field("nextFinger", &FingerTutoGameobject::nextFinger);
}

}  // namespace Quorvel
