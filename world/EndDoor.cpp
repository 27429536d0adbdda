#include "world/EndDoor.h"

#include "audio/GameEffect.h"
#include "core/Game.h"
#include "platform/Engine.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void EndDoor::Action() {
  PyjamaDependent::Action();
  if (blocker) blocker->setActive(false);
  kw::Ref<Character> chara(character());
  if (!chara) return;
  // No Stop: the run animation and the joystick carry on into the doorway.
  chara->canMove = false;
  kw::Ref<EndDoor> self(this);
  kw::Tweens& tweens = engine().tweens();
  tweens.lookAt(chara->transform(), transform().position() + glm::vec3(0, 0.5f, 0), 0.25f).onComplete([self, chara] {
    // A level being replaced is inactive for the rest of its last frame: it acts no more.
    if (!self || !self->isActiveAndEnabled() || !chara) return;
    if (chara->animator) chara->animator->setTrigger("Flip");
    kw::Tweens& t = self->engine().tweens();
    t.scale(chara->transform(), 0.1f, 0.3f);
    t.jump(chara->transform(), self->transform().position() + glm::vec3(0, 1, 0), 1.0f, 1, 0.5f)
        .onComplete([self, chara] {
          if (!self || !self->isActiveAndEnabled()) return;
          if (chara) chara->gameObject().setActive(false);
          // Ignored unless still playing, e.g. after the player went home meanwhile.
          if (self)
            if (Game* g = self->game()) g->Win();
        });
  });
  if (animator) animator->setTrigger("Open");
  PlayGameEffect(*this, SoundClips::Door);
}

KW_REGISTER_COMPONENT(EndDoor) {
  describePyjamaDependent(type).field("animator", &EndDoor::animator).field("blocker", &EndDoor::blocker);
}

}  // namespace Quorvel
