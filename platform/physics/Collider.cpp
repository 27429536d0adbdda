/*
 * Registers the collider types' content properties and keeps the physics world informed of their
 * changes. Setters for single values ignore an equal value, store a new one and call
 * shapeChanged(), which reaches the world only while the collider is registered. onEnable()
 * registers it; onDisable() and the destructor take it out again. shape() gathers the current
 * settings into a description that uses no physics library types.
 */
#include "platform/physics/Collider.h"

#include <algorithm>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

KW_REGISTER_COMPONENT(BoxCollider) {
  type.property("isTrigger", &BoxCollider::setTrigger)
      .property("center", &BoxCollider::setCenter)
      .property("size", &BoxCollider::setSize);
}
KW_REGISTER_COMPONENT(SphereCollider) {
  type.property("isTrigger", &SphereCollider::setTrigger)
      .property("center", &SphereCollider::setCenter)
      .property("radius", &SphereCollider::setRadius);
}
KW_REGISTER_COMPONENT(CapsuleCollider) {
  type.property("isTrigger", &CapsuleCollider::setTrigger)
      .property("center", &CapsuleCollider::setCenter)
      .property("radius", &CapsuleCollider::setRadius)
      .property("height", &CapsuleCollider::setHeight)
      // Content gives the axis as 0, 1 or 2; a number past either end is the nearest axis.
      .property<int>("direction", [](CapsuleCollider& c, int axis) {
        c.setDirection(static_cast<CapsuleDirection>(std::clamp(axis, 0, 2)));
      });
}
KW_REGISTER_COMPONENT(MeshCollider) {
  type.property("isTrigger", &MeshCollider::setTrigger)
      .property("center", &MeshCollider::setCenter)
      .property("convex", &MeshCollider::setConvex)
      .property("vertices", &MeshCollider::setVertices)
      .property("indices", &MeshCollider::setIndices);
}

// Before the first enable world_ is null, and without a registration slot_ is negative; a setting
// changed then is only stored.
void Collider::shapeChanged() {
  if (world_ && slot_ >= 0) world_->colliderChanged(*this);
}

void Collider::setTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  shapeChanged();
}

void Collider::setCenter(const glm::vec3& c) {
  if (c == center_) return;
  center_ = c;
  shapeChanged();
}

void BoxCollider::setSize(const glm::vec3& edges) {
  if (edges == size_) return;
  size_ = edges;
  shapeChanged();
}

void SphereCollider::setRadius(float r) {
  if (r == radius_) return;
  radius_ = r;
  shapeChanged();
}

void CapsuleCollider::setRadius(float r) {
  if (r == radius_) return;
  radius_ = r;
  shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
  if (h == height_) return;
  height_ = h;
  shapeChanged();
}

void CapsuleCollider::setDirection(CapsuleDirection axis) {
  if (axis == direction_) return;
  direction_ = axis;
  shapeChanged();
}

void MeshCollider::setConvex(bool c) {
  if (c == convex_) return;
  convex_ = c;
  shapeChanged();
}

// Catches a collider destroyed while still registered, which would leave the world a dangling
// pointer. The derived part is already gone here, so nothing this call reaches may use shape().
Collider::~Collider() {
  if (world_ && slot_ >= 0) world_->removeCollider(*this);
}

void Collider::onEnable() {
  world_ = PhysicsWorld::of(engine());
  if (world_) world_->addCollider(*this);
}

void Collider::onDisable() {
  if (world_ && slot_ >= 0) world_->removeCollider(*this);
}

// Walks from the collider's own object to the root. A disabled body is passed over and does not
// end the search: with one on the parent and a live one on the grandparent, the grandparent's is
// returned.
Rigidbody* Collider::attachedRigidbody() const {
  if (!isActiveAndEnabled()) return nullptr;
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* rb = t->gameObject().getComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = center();
  s.size = size_;
  return s;
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.center = center();
  s.radius = radius_;
  return s;
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center();
  s.radius = radius_;
  s.height = height_;
  s.direction = direction_;
  return s;
}

// The lists are not compared, so the version rises even for identical data. It has to: shape()
// gives the same two addresses for every mesh of this collider, and only the version tells a new
// mesh from the old.
void MeshCollider::setMesh(std::vector<glm::vec3> v, std::vector<uint32_t> i) {
  vertices_ = std::move(v);
  indices_ = std::move(i);
  ++meshVersion_;
  shapeChanged();
}

// The other list is moved out and back through setMesh(), so nothing is copied. Setting vertices
// and then indices on a new collider takes the version from 1 to 3.
void MeshCollider::setVertices(std::vector<glm::vec3> v) { setMesh(std::move(v), std::move(indices_)); }
void MeshCollider::setIndices(std::vector<uint32_t> i) { setMesh(std::move(vertices_), std::move(i)); }

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.center = center();
  // These point into the collider, so the description must not outlive it, and a later setMesh()
  // changes what they show.
  s.vertices = &vertices_;
  s.indices = &indices_;
  s.meshVersion = meshStamp();
  s.convex = convex_;
  return s;
}

}  // namespace kw
