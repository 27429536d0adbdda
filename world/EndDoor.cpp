#include "world/EndDoor.h"

#include "audio/GameEffect.h"
#include "core/Game.h"
#include "platform/Engine.h"
#include "player/CharacterMotions.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void EndDoor::Action() {
  PyjamaDependent::Action();
  if (blocker) blocker->setActive(false);
  kw::Ref<Character> chara(character());
  if (!chara) return;
  // No Stop: the run animation and the joystick carry on into the doorway.
  TurnCharacterHere(*chara, 0.25f, false).onComplete(*this, [this, chara] {
    // A level being replaced is inactive for the rest of its last frame: it acts no more.
    if (!isActiveAndEnabled() || !chara) return;
    if (chara->animator) chara->animator->setTrigger(Motion::Flip);
    kw::Tweens& t = engine().tweens();
    t.scale(chara->transform(), 0.1f, 0.3f);
    t.jump(chara->transform(), transform().position() + glm::vec3(0, 1, 0), 1.0f, 1, 0.5f)
        .onComplete(*this, [this, chara] {
          if (!isActiveAndEnabled()) return;
          if (chara) chara->gameObject().setActive(false);
          // Ignored unless still playing, e.g. after the player went home meanwhile.
          if (Game* g = game()) g->Win();
        });
  });
  if (animator) animator->setTrigger(Motion::Open);
  PlayGameEffect(*this, SoundClips::Door);
}

KW_REGISTER_COMPONENT(EndDoor) {
  describePyjamaDependent(type).field("animator", &EndDoor::animator).field("blocker", &EndDoor::blocker);
}

}  // namespace Quorvel
