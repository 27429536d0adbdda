/*
 * Connects colliders to the physics world and describes their shapes to it. Enabling registers the
 * collider, which sets `slot_`; disabling or destroying removes it, which puts `slot_` back to -1.
 * The world calls `shape` on registration and again when `shapeIs` reports a difference.
 */
#include "platform/physics/Collider.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

KW_REGISTER_COMPONENT(BoxCollider) {
  type.field("isTrigger", &BoxCollider::isTrigger)
      .field("center", &BoxCollider::center)
      .field("size", &BoxCollider::size);
}
KW_REGISTER_COMPONENT(SphereCollider) {
  type.field("isTrigger", &SphereCollider::isTrigger)
      .field("center", &SphereCollider::center)
      .field("radius", &SphereCollider::radius);
}
KW_REGISTER_COMPONENT(CapsuleCollider) {
  type.field("isTrigger", &CapsuleCollider::isTrigger)
      .field("center", &CapsuleCollider::center)
      .field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}
KW_REGISTER_COMPONENT(MeshCollider) {
  type.field("isTrigger", &MeshCollider::isTrigger)
      .field("center", &MeshCollider::center)
      .field("convex", &MeshCollider::convex)
      .field("vertices", &MeshCollider::vertices)
      .field("indices", &MeshCollider::indices);
}

Collider::~Collider() {
  // The derived part is already gone, so removal must not call `shape`. After onDisable `slot_` is
  // -1 and nothing happens.
  if (world_ && slot_ >= 0) world_->removeCollider(*this);
}

void Collider::onEnable() {
  world_ = PhysicsWorld::of(engine());
  if (world_) world_->addCollider(*this);
}

void Collider::onDisable() {
  if (world_ && slot_ >= 0) world_->removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  if (!isActiveAndEnabled()) return nullptr;
  // Disabled bodies are passed over, so a live body on a parent is found behind a disabled one
  // here.
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* rb = t->gameObject().getComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = center;
  s.size = size;
  return s;
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.center = center;
  s.radius = radius;
  return s;
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center;
  s.radius = radius;
  // At scale 1, height 2 with radius 0.5 leaves a cylinder of 1 between the caps.
  s.height = height;
  s.direction = direction;
  return s;
}

void MeshCollider::setMesh(std::vector<glm::vec3> v, std::vector<uint32_t> i) {
  vertices = std::move(v);
  indices = std::move(i);
  // The vectors keep their addresses, so the stamp must differ: swapping 4 vertices and 6 indices
  // for as many takes it from 131 to 132.
  markMeshChanged();
}

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.center = center;
  // These point into the component and are valid only while it lives.
  s.vertices = &vertices;
  s.indices = &indices;
  s.meshVersion = meshStamp();
  s.convex = convex;
  return s;
}

}  // namespace kw
