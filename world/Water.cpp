/*
 * Checks on exit whether the character left below the volume and, if so, schedules a reset that
 * looks up player, game and map afresh, since they may have changed by then.
 */
#include "world/Water.h"

#include "core/Game.h"
#include "core/Map.h"
#include "platform/ComponentRegistry.h"
#include "platform/physics/Collider.h"
#include "player/Player.h"

namespace Quorvel {

void Water::onTriggerExit(kw::Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  Player* p = player();
  if (!p || !p->character) return;
  auto* box = gameObject().getComponent<kw::BoxCollider>();
  // The box's own size, not scaled by the transform.
  const float h = box ? box->size().y : 0.0f;
  // With the origin at y = 10 and a box 2 high, only an exit below 8 counts; without a box, one
  // below 10 does.
  if (p->character->transform().position().y < transform().position().y - h) {
    InvokeCallback(1.0f, [this] { ResetCharacter(); });
  }
}

void Water::ResetCharacter() {
  Player* p = player();
  if (!p) return;
  p->StopPushingGrandma();
  Game* g = game();
  Map* map = g ? g->map() : nullptr;
  if (map && p->grandma) p->grandma->transform().setPosition(map->grandmaBasePos());
  Character* c = p->character.get();
  if (!c) return;
  c->canMove = false;
  p->Stop();
  if (map) {
    c->transform().setPosition(map->transform().position());
    c->transform().setRotation(map->transform().rotation());
  }
  // Control returns even without a map, though the character is then not moved.
  c->canMove = true;
}

KW_REGISTER_COMPONENT(Water) {}

}  // namespace Quorvel
