#pragma once
// The character's body: base speed, rigid body, animation, renderer and the canMove flag
// through which the game and world objects take control of the character and give it back.
#include "core/QVBehaviour.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/AnimationController.h"
#include "platform/render/MeshRenderer.h"

namespace Quorvel {

class Character : public QVBehaviour {
 public:
  float speed = 5.0f;  ///< m/s of steering input at full deflection (scaled by pushForce)
  kw::Ref<kw::Rigidbody> rb;
  bool canMove = true;  ///< false while the game or a world object drives the character
  kw::Ref<kw::AnimationController> animator;
  kw::Ref<kw::MeshRenderer> SMRenderer;  ///< slots 1 (body) and 2 (belly) take the costume colours

 protected:
  void onCollisionEnter(const kw::Collision& contact) override;
};

}  // namespace Quorvel
