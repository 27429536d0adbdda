#pragma once
// The level's exit. In its costume the character turns to the door as it opens, flips and
// jumps into the doorway while shrinking, vanishes, and the level is won. Until then the
// doorway is closed to a character without the costume.
#include "platform/render/AnimationController.h"
#include "world/PyjamaDependent.h"

namespace Quorvel {

class EndDoor : public PyjamaDependent {
 public:
  kw::Ref<kw::AnimationController> animator;  ///< trigger "Open" opens the door
  kw::Ref<kw::GameObject> blocker;            ///< solid in the doorway until the door acts

  void Action() override;
};

}  // namespace Quorvel
