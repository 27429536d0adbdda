#pragma once
// A hint for the autoplayer, placed in a level: the level's steps in hierarchy order form
// its route. A level without steps is played by the default plan (all wool, the door's
// pyjama, the door). Nothing in the game reads these.
#include <string>

#include "core/Game.h"
#include "platform/Component.h"
#include "platform/GameObject.h"

namespace Quorvel {

class AutoplayStep : public kw::Component {
 public:
  /// "walk" to the step (or its target); "collect" the wool within `radius` of it; "craft"
  /// or "equip" `costume` at Grandma; "push" Grandma; "release" her; "use" the gated
  /// object `target` (walk into it until it acts, then wait for the character); "door"
  /// walk into the end door; "wait" `seconds`.
  std::string action = "walk";
  kw::Ref<kw::GameObject> target;                 ///< where to go instead of the step's own place
  Game::Costumes costume = Game::Costumes::none;  ///< for craft and equip
  float radius = 6.0f;                            ///< m, for collect
  float tolerance = 0.6f;                         ///< m, how close a walk must come
  float seconds = 1.0f;                           ///< s, for wait
};

}  // namespace Quorvel
