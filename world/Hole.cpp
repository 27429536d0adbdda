#include "world/Hole.h"

#include "core/Cam.h"
#include "platform/Engine.h"
#include "player/CharacterMotions.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

namespace {
void follow(Cam* rig, bool on) {
  if (rig && rig->PositionConstraint) rig->PositionConstraint->setEnabled(on);
}
}  // namespace

void Hole::Action() {
  PyjamaDependent::Action();
  kw::Ref<Character> chara(character());
  if (!chara) return;
  TurnCharacterHere(*chara, 0.25f, true).onComplete(*this, [this, chara] {
    // A level being replaced is inactive for the rest of its last frame: it acts no more.
    if (!isActiveAndEnabled() || !chara) return;
    follow(cam(), false);
    if (chara->animator) chara->animator->setTrigger(Motion::Flip);
    kw::Tweens& tweens = engine().tweens();
    tweens.scale(chara->transform(), 0.01f, 0.55f);
    tweens.jump(chara->transform(), transform().position(), 3.0f, 1, 0.5f).onComplete(*this, [this, chara] {
      if (isActiveAndEnabled()) Teleportation(chara);
    });
  });
}

void Hole::Teleportation(const kw::Ref<Character>& chara) {
  Hole* twin = twinHole.get();
  Cam* rig = cam();
  if (!twin || !rig || !chara) return;
  twin->_activated = true;  // the arrival must not send the character back
  const glm::vec3 here = transform().position();
  const glm::vec3 exit = twin->outPos ? twin->outPos->position() : twin->transform().position();
  const float d = glm::distance(here, exit);
  // The rig keeps its whole offset to the hole, not only its height: ours stands behind the
  // character as well as above it, and the follow taking over after the exit must not jump.
  const glm::vec3 rigAt = rig->transform().position();
  engine().tweens().move(rig->transform(), exit + (rigAt - here), d / kRigSpeed).onComplete(*this, [this, chara] {
    if (isActiveAndEnabled()) GetOut(chara);
  });
}

void Hole::GetOut(const kw::Ref<Character>& chara) {
  Hole* twin = twinHole.get();
  if (!twin || !chara) return;
  const glm::vec3 exit = twin->outPos ? twin->outPos->position() : twin->transform().position();
  kw::Transform& body = chara->transform();
  // Out of the twin, not across the level: nothing between the holes is touched.
  if (chara->rb) chara->rb->teleport();
  body.setPosition(twin->transform().position());
  body.lookAt(exit + glm::vec3(0, 0.5f, 0));
  kw::Tweens& tweens = engine().tweens();
  // Scale 1, not the costume's size: the way the character comes out of every hole.
  tweens.scale(body, 1.0f, 0.25f);
  if (chara->animator) chara->animator->setTrigger(Motion::Flip);
  twin->_activated = true;
  kw::Ref<Hole> twinRef(twin);
  tweens.jump(body, exit, 3.0f, 1, 0.25f).onComplete(*this, [this, twinRef, chara] {
    if (twinRef) twinRef->_activated = true;
    if (!isActiveAndEnabled()) return;
    follow(cam(), true);
    if (chara) chara->canMove = true;
    if (Player* p = player()) {
      p->Stop();
      p->CheckRun();
    }
  });
}

void Hole::UntriggerPlayer() {
  PyjamaDependent::UntriggerPlayer();
  InvokeCallback(2.0f, [this] { _activated = false; });
}

KW_REGISTER_COMPONENT(Hole) {
  describePyjamaDependent(type).field("twinHole", &Hole::twinHole).field("outPos", &Hole::outPos);
}

}  // namespace Quorvel
