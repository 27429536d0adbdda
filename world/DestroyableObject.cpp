#include "world/DestroyableObject.h"

#include <vector>

#include "audio/GameEffect.h"
#include "core/Game.h"
#include "core/Map.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "player/CharacterMotions.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void DestroyableObject::Action() {
  PyjamaDependent::Action();
  kw::Ref<Character> chara(character());
  if (!chara) return;
  TurnCharacterHere(*chara, 0.5f, true).onComplete(*this, [this, chara] {
    // A level being replaced is inactive for the rest of its last frame: it acts no more.
    if (!isActiveAndEnabled()) return;
    if (chara && chara->animator) chara->animator->setTrigger(Motion::Punch);
    InvokeCallback(kBreakAt, [this] { Fracturate(); });
    InvokeCallback(kFreeAt, [this, chara] {
      if (chara) chara->canMove = true;
      if (Player* p = player()) p->CheckRun();
    });
  });
}

void DestroyableObject::Fracturate() {
  // The solid part; the object's other box is its trigger volume.
  for (kw::BoxCollider* box : gameObject().getComponents<kw::BoxCollider>())
    if (!box->isTrigger()) {
      box->setEnabled(false);
      break;
    }
  PlayGameEffect(*this, SoundClips::Breakable);
  kw::Transform* first = transform().child(0);
  if (!first) return;
  // Collected first: releasing a piece re-parents it, which changes the tree being walked.
  std::vector<kw::Rigidbody*> pieces;
  first->gameObject().visit(false, [&](const kw::GameObject& o) {
    if (auto* rb = o.getComponent<kw::Rigidbody>()) pieces.push_back(rb);
    return true;
  });
  Game* g = game();
  kw::Transform* levelRoot = g && g->map() ? &g->map()->transform() : nullptr;
  const glm::vec3 centre = transform().position();
  for (kw::Rigidbody* rb : pieces) {
    rb->setKinematic(false);
    // Intact pieces may keep their colliders off: inside the object's own trigger volume
    // they would be tested against it every step for nothing.
    for (kw::Collider* c : rb->gameObject().getComponents<kw::Collider>()) c->setEnabled(true);
    rb->transform().setParent(levelRoot, true);
    rb->addExplosionForce(kExplosionForce, centre, kExplosionRadius);
    kw::Ref<kw::GameObject> piece(&rb->gameObject());
    InvokeCallback(kPiecesLive, [piece] {
      if (piece) piece->scene().destroy(piece.get());
    });
  }
}

KW_REGISTER_COMPONENT(DestroyableObject) { describePyjamaDependent(type); }

}  // namespace Quorvel
