#pragma once
// One end of a pair of holes. In its costume the character turns to the hole, dives in with
// a flip while shrinking, the camera rig flies to the twin at 5 m/s, and the character jumps
// out of the twin onto its landing point. Each hole re-arms 2 s after the character left it.
#include "platform/Transform.h"
#include "world/PyjamaDependent.h"

namespace Quorvel {

class Hole : public PyjamaDependent {
 public:
  kw::Ref<Hole> twinHole;         ///< where the character comes out; pairs point at each other
  kw::Ref<kw::Transform> outPos;  ///< landing point when this hole is the exit

  static constexpr float kRigSpeed = 5.0f;  ///< m/s of the camera rig's flight

  void Action() override;
  void UntriggerPlayer() override;

 private:
  void Teleportation(const kw::Ref<Character>& chara);
  void GetOut(const kw::Ref<Character>& chara);
};

}  // namespace Quorvel
