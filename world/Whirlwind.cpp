/*
 * Launches the character in two timed steps, each holding references that are checked again when
 * it runs. The base's Action(), which is empty, isn't called.
 */
#include "world/Whirlwind.h"

#include "platform/Engine.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void Whirlwind::Action() {
  kw::Ref<Character> chara(character());
  kw::Ref<Whirlwind> self(this);
  InvokeCallback(kRunOn, [self, chara] {
    if (!self || !chara) return;
    chara->canMove = false;
    Player* p = self->player();
    if (p) p->Stop();
    if (chara->rb) chara->rb->addForce({0.0f, static_cast<float>(self->pushForce), 0.0f}, kw::ForceMode::Force);
    const glm::vec3 e = chara->transform().localEulerAngles();
    self->engine().tweens().localRotateAdd(chara->transform(), {e.x, e.y + 1080.0f, e.z}, kSpin);
    self->InvokeCallback(kSpin, [self, chara] {
      if (!self) return;
      if (chara) {
        // Drops the speed left from the launch before flying takes over.
        if (chara->rb) chara->rb->setVelocity(glm::vec3(0.0f));
        chara->canMove = true;
      }
      if (Player* pl = self->player()) pl->StartFlying();
      // The base ignores entries while this is set, so clearing it lets the whirlwind work again.
      self->_activated = false;
    });
  });
}

KW_REGISTER_COMPONENT(Whirlwind) { describePyjamaDependent(type).field("pushForce", &Whirlwind::pushForce); }

}  // namespace Quorvel
