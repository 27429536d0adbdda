#pragma once
// The character's body, child of the player: its rigid body, animation controller and the
// canMove flag through which world objects take control of the character and give it back.
// Movement comes with the player work (docs/todo.md).
#include "core/QVBehaviour.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/AnimationController.h"

namespace Quorvel {

class Character : public QVBehaviour {
 public:
  float speed = 5.0f;  ///< m/s, base movement speed
  kw::Ref<kw::Rigidbody> rb;
  /// False while the game or a world object controls the character.
  bool canMove = true;
  kw::Ref<kw::AnimationController> animator;

 protected:
  void awake() override;
};

}  // namespace Quorvel
