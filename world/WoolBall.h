#pragma once
// A collectable ball of wool. Touched by the character or by Grandma it counts one ball of
// its type into the stock, is recorded as taken for this level (so it does not come back
// when the level is loaded again), flies above the character (or Grandma while she is
// pushed) and shrinks away. A ball may also vanish by itself after a lifetime.
#include <vector>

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

  /// Balls of `typeID` in the scene that can still be taken (active, not taken, not expiring).
  static int Takeable(int typeID);

 protected:
  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;
  void onTriggerEnter(kw::Collider& other) override;

 private:
  bool _canBeTake = true;
  int _woolObjectID = 0;
  bool _goingAway = false;  ///< already taken on an earlier load: destroyed at the end of the frame
  size_t _listIndex = 0;    ///< place in the list of live balls while enabled

  static inline std::vector<WoolBall*> _live;
};

}  // namespace Quorvel
