#pragma once
// A collectable ball of wool. Touched by the character or by Grandma it counts one ball of
// its type into the stock, is recorded as taken for this level (so it does not come back
// when the level is loaded again), flies above the character (or Grandma while she is
// pushed) and shrinks away. A ball may also vanish by itself after a lifetime.
#include "core/QVBehaviour.h"

namespace kw {
class Collider;
}

namespace Quorvel {

class WoolBall : public QVBehaviour {
 public:
  int whoolBallTypeID = 0;  ///< wool type; indexes the stock and the wool counters
  float lifeTime = -1.0f;   ///< s after the first frame until it vanishes; <= 0: stays

  bool canBeTake() const { return _canBeTake; }
  void setCanBeTake(bool v) { _canBeTake = v; }
  /// Index among its siblings, taken on creation; with the type and the level it names the ball.
  int woolObjectID() const { return _woolObjectID; }

  /// The pick-up.
  void TakeWool();

 protected:
  void awake() override;
  void start() override;
  void onTriggerEnter(kw::Collider& other) override;

 private:
  bool _canBeTake = true;
  int _woolObjectID = 0;
};

}  // namespace Quorvel
