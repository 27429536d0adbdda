#pragma once
// A whirlwind. In its costume the character may run on for a quarter second, is then thrown
// up with a triple spin and, two seconds later, flies. The whirlwind re-arms at that moment.
#include "world/PyjamaDependent.h"

namespace Quorvel {

class Whirlwind : public PyjamaDependent {
 public:
  int pushForce = 2500;  ///< N, upward force given to the character's body for one step

  static constexpr float kRunOn = 0.25f;  ///< s the character keeps running before the launch
  static constexpr float kSpin = 2.0f;    ///< s of the spin until flying

  void Action() override;
};

}  // namespace Quorvel
