#pragma once
// Collision shapes. A collider belongs to the nearest Rigidbody on its object or above it;
// with none, it is static. A trigger collider does not collide: it reports what enters and
// leaves it. Shapes are given in the local units of the collider's transform and scaled by
// its world scale. Fields are read at every fixed step, so changes apply at the next one.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"

namespace kw {

class PhysicsWorld;
class Rigidbody;

/// What the physics world builds a shape from (no library types in these headers).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  glm::vec3 center{0.0f};                            ///< local units
  glm::vec3 size{1.0f};                              ///< box edges, local units
  float radius = 0.5f;                               ///< sphere, capsule
  float height = 2.0f;                               ///< capsule, end to end
  int direction = 1;                                 ///< capsule axis: 0 X, 1 Y, 2 Z
  const std::vector<glm::vec3>* vertices = nullptr;  ///< mesh
  const std::vector<uint32_t>* indices = nullptr;    ///< mesh triangles
  uint64_t meshVersion = 0;
  bool convex = true;
  bool operator==(const ColliderShape& o) const {
    return kind == o.kind && center == o.center && size == o.size && radius == o.radius && height == o.height &&
           direction == o.direction && vertices == o.vertices && meshVersion == o.meshVersion && convex == o.convex;
  }
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  glm::vec3 center{0.0f};  ///< local units

  ~Collider() override;

  /// The live body this collider is part of, or null for a static collider.
  Rigidbody* attachedRigidbody() const;
  virtual ColliderShape shape() const = 0;

 protected:
  explicit Collider(ColliderShape::Kind kind) : kind_(kind) {}
  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  /// Whether shape() would still give `s`, without building it or a virtual call: the world
  /// asks for every collider at every step.
  bool shapeIs(const ColliderShape& s) const;
  ColliderShape::Kind kind_;
  PhysicsWorld* world_ = nullptr;
  int slot_ = -1;  ///< index in the world's collider table while registered
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(ColliderShape::Kind::Box) {}
  glm::vec3 size{1.0f};  ///< edge lengths, local units
  ColliderShape shape() const override;
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(ColliderShape::Kind::Sphere) {}
  float radius = 0.5f;  ///< local units, scaled by the largest axis of the world scale
  ColliderShape shape() const override;
};

class CapsuleCollider final : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderShape::Kind::Capsule) {}
  float radius = 0.5f;  ///< local units
  float height = 2.0f;  ///< end to end, local units
  int direction = 1;    ///< axis: 0 X, 1 Y, 2 Z
  ColliderShape shape() const override;
};

/// A shape from triangles. Convex (the hull of the vertices) is the default and the only
/// form a body or a trigger can use; a concave mesh is for static level geometry.
class MeshCollider final : public Collider {
 public:
  MeshCollider() : Collider(ColliderShape::Kind::Mesh) {}
  bool convex = true;
  std::vector<glm::vec3> vertices;  ///< local units
  std::vector<uint32_t> indices;    ///< three per triangle; used by concave meshes
  /// Replaces the mesh (fields changed in place need markMeshChanged()).
  void setMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
  void markMeshChanged() { ++meshVersion_; }
  ColliderShape shape() const override;

 private:
  friend class Collider;
  friend class PhysicsWorld;
  /// Changes with markMeshChanged() and with the sizes of the arrays.
  uint64_t meshStamp() const { return meshVersion_ + vertices.size() * 31 + indices.size(); }
  uint64_t meshVersion_ = 1;
};

inline bool Collider::shapeIs(const ColliderShape& s) const {
  if (s.kind != kind_ || s.center != center) return false;
  switch (kind_) {
    case ColliderShape::Kind::Box:
      return static_cast<const BoxCollider*>(this)->size == s.size;
    case ColliderShape::Kind::Sphere:
      return static_cast<const SphereCollider*>(this)->radius == s.radius;
    case ColliderShape::Kind::Capsule: {
      const auto* c = static_cast<const CapsuleCollider*>(this);
      return c->radius == s.radius && c->height == s.height && c->direction == s.direction;
    }
    case ColliderShape::Kind::Mesh: {
      const auto* m = static_cast<const MeshCollider*>(this);
      return s.vertices == &m->vertices && s.meshVersion == m->meshStamp() && s.convex == m->convex;
    }
  }
  return false;
}

}  // namespace kw
