#pragma once
// Base of the world objects that react to one costume. A character entering the object's
// volume in that costume (and not pushing Grandma) makes the object act once; otherwise a
// bubble over the object shows the costume needed and pulses until the character leaves.
#include "core/Game.h"
#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/render/Billboard.h"

namespace kw {
class Collider;
}

namespace Quorvel {

class Character;

class PyjamaDependent : public QVBehaviour {
 public:
  kw::Ref<kw::GameObject> iBubble;     ///< hidden at scale 0, shown at bubbleSize
  kw::Ref<kw::Billboard> iPyjamaIcon;  ///< gets the required costume's icon
  Game::Costumes dependence = Game::Costumes::bear;
  float bubbleSize = 1.25f;  ///< uniform scale of the shown bubble

  /// The object has acted; entries are ignored meanwhile.
  bool isActivated() const { return _activated; }

  /// Acts when the costume matches, else shows the bubble.
  virtual void TriggerPlayer();
  /// The object's effect; nothing here.
  virtual void Action() {}
  /// Hides the bubble.
  virtual void UntriggerPlayer();

 protected:
  void start() override;
  void onTriggerEnter(kw::Collider& other) override;
  void onTriggerExit(kw::Collider& other) override;
  /// The player's character, or null.
  Character* character() const;
  /// Takes the controls from the character and turns it to face this object over
  /// `seconds`; with `stop` its run ends too. What follows the turn is the caller's.
  kw::Tween TurnCharacterHere(Character& chara, float seconds, bool stop);

  bool _activated = false;
};

}  // namespace Quorvel
