#pragma once
// The level's exit. In its costume the character turns to the door as it opens, flips and
// jumps into the doorway while shrinking, vanishes, and the level is won.
#include "platform/render/AnimationController.h"
#include "world/PyjamaDependent.h"

namespace Quorvel {

class EndDoor : public PyjamaDependent {
 public:
  kw::Ref<kw::AnimationController> animator;  ///< trigger "Open" opens the door

  void Action() override;
};

}  // namespace Quorvel
