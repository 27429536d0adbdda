#pragma once
// A tutorial finger in the level. Reached by the character (not while pushing Grandma), it
// reveals the next finger of its chain and removes itself. One that waits for a costume
// switches its two visuals on once the character wears it.
#include "core/Game.h"
#include "core/QVBehaviour.h"

namespace kw {
class Collider;
}

namespace Quorvel {

class FingerTutoGameobject : public QVBehaviour {
 public:
  Game::Costumes costumeDependence = Game::Costumes::bear;  ///< none: no condition
  kw::Ref<FingerTutoGameobject> nextFinger;

 protected:
  void update() override;
  void onTriggerEnter(kw::Collider& other) override;
};

}  // namespace Quorvel
