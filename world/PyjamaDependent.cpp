/*
 * Compares the player's costume with the required one when the character enters the volume, then
 * either runs the subclass's Action or shows the bubble. A match sets a flag that blocks further
 * entries until a subclass clears it. Leaving hides the bubble whether or not the object has
 * acted.
 */
#include "world/PyjamaDependent.h"

#include "core/ResourcesManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void PyjamaDependent::start() {
  const int index = static_cast<int>(dependence);
  ResourcesManager* resources = resourcesManager();
  // An index outside the icon list leaves the sprite as it was.
  if (iPyjamaIcon && resources && index >= 0 && index < static_cast<int>(resources->pyjamaIcons.size()))
    iPyjamaIcon->sprite = resources->pyjamaIcons[index];
  if (iBubble) iBubble->transform().setLocalScale(glm::vec3(0.0f));
}

Character* PyjamaDependent::character() const {
  Player* p = player();
  return p ? p->character.get() : nullptr;
}

kw::Tween PyjamaDependent::TurnCharacterHere(Character& chara, float seconds, bool stop) {
  chara.canMove = false;
  if (Player* p = player(); p && stop) p->Stop();
  return engine().tweens().lookAt(chara.transform(), transform().position() + glm::vec3(0, 0.5f, 0), seconds);
}

void PyjamaDependent::onTriggerEnter(kw::Collider& other) {
  if (!_activated && other.gameObject().compareTag("Player")) TriggerPlayer();
}

void PyjamaDependent::onTriggerExit(kw::Collider& other) {
  if (other.gameObject().compareTag("Player")) UntriggerPlayer();
}

void PyjamaDependent::TriggerPlayer() {
  Player* p = player();
  if (p && p->currentCostume == dependence && !p->moveGrandma) {
    // Set before Action, so that an Action which clears the flag itself is not overruled
    // afterwards.
    _activated = true;
    Action();
    return;
  }
  if (!iBubble) return;
  kw::Tweens& tweens = engine().tweens();
  kw::Transform& bubble = iBubble->transform();
  tweens.kill(bubble);
  kw::Ref<kw::Transform> target(&bubble);
  const float size = bubbleSize;
  kw::Tweens* all = &tweens;
  // The pulse waits for the growth to end; at bubbleSize 1.25 it then swings between 1.25 and
  // 1.125.
  tweens.scale(bubble, size, 0.5f).setEase(kw::Ease::OutBack).onComplete([target, size, all] {
    if (target) all->scale(*target, size * 0.9f, 0.35f).setLoops(-1, kw::LoopType::Yoyo);
  });
}

void PyjamaDependent::UntriggerPlayer() {
  if (!iBubble) return;
  kw::Tweens& tweens = engine().tweens();
  // The pulse loops without end, so it must be killed or it would work against the shrink.
  tweens.kill(iBubble->transform());
  tweens.scale(iBubble->transform(), 0.0f, 0.5f);
}

KW_REGISTER_COMPONENT(PyjamaDependent) { describePyjamaDependent(type); }

}  // namespace Quorvel
