/*
 * Chains two timers, the run-on and then the spin, after a costume match. The base's flag stays
 * set through both, so entries are ignored for 2.25 s.
 */
#include "world/Whirlwind.h"

#include "platform/Engine.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void Whirlwind::Action() {
  // Held as a Ref and tested in each callback, as the character may be gone by then.
  kw::Ref<Character> chara(character());
  InvokeCallback(kRunOn, [this, chara] {
    if (!chara) return;
    chara->canMove = false;
    Player* p = player();
    if (p) p->Stop();
    if (chara->rb) chara->rb->addForce({0.0f, static_cast<float>(pushForce), 0.0f}, kw::ForceMode::Force);
    const glm::vec3 e = chara->transform().localEulerAngles();
    engine().tweens().localRotateAdd(chara->transform(), {e.x, e.y + 1080.0f, e.z}, kSpin);
    InvokeCallback(kSpin, [this, chara] {
      if (chara) {
        // Drops what is left of the launch speed before flying starts.
        if (chara->rb) chara->rb->setVelocity(glm::vec3(0.0f));
        chara->canMove = true;
      }
      if (Player* pl = player()) pl->StartFlying();
      _activated = false;
    });
  });
}

KW_REGISTER_COMPONENT(Whirlwind) { describePyjamaDependent(type).field("pushForce", &Whirlwind::pushForce); }

}  // namespace Quorvel
