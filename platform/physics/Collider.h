#pragma once
// Collision shapes. A collider belongs to the nearest Rigidbody on its object or above it;
// with none, it is static. A trigger collider does not collide: it reports what enters and
// leaves it. Shapes are given in the local units of the collider's transform and scaled by
// its world scale. Settings go through setters, which tell the physics world: a change applies
// at the next fixed step.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"

namespace kw {

class PhysicsWorld;
class Rigidbody;

/// The axis a capsule runs along (in content: 0, 1, 2).
enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

/// What the physics world builds a shape from (no library types in these headers).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  glm::vec3 center{0.0f};                            ///< local units
  glm::vec3 size{1.0f};                              ///< box edges, local units
  float radius = 0.5f;                               ///< sphere, capsule
  float height = 2.0f;                               ///< capsule, end to end
  CapsuleDirection direction = CapsuleDirection::Y;  ///< capsule axis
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
  StepCost stepCost() const override { return StepCost::Collider; }
  bool isTrigger() const { return isTrigger_; }
  void setTrigger(bool trigger);
  const glm::vec3& center() const { return center_; }
  void setCenter(const glm::vec3& localUnits);

  ~Collider() override;

  /// The live body this collider is part of, or null for a static collider.
  Rigidbody* attachedRigidbody() const;
  virtual ColliderShape shape() const = 0;

 protected:
  explicit Collider(ColliderShape::Kind kind) : kind_(kind) {}
  void onEnable() override;
  void onDisable() override;
  /// Tells the world that the shape or the trigger flag changed.
  void shapeChanged();

 private:
  friend class PhysicsWorld;
  /// Whether shape() would still give `s`, without building it or a virtual call: the world
  /// asks for every collider at every step.
  bool shapeIs(const ColliderShape& s) const;
  ColliderShape::Kind kind_;
  bool isTrigger_ = false;
  glm::vec3 center_{0.0f};  ///< local units
  PhysicsWorld* world_ = nullptr;
  int slot_ = -1;  ///< index in the world's collider table while registered
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(ColliderShape::Kind::Box) {}
  const glm::vec3& size() const { return size_; }
  void setSize(const glm::vec3& edges);
  ColliderShape shape() const override;

 private:
  friend class Collider;
  glm::vec3 size_{1.0f};  ///< edge lengths, local units
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(ColliderShape::Kind::Sphere) {}
  float radius() const { return radius_; }
  void setRadius(float localUnits);
  ColliderShape shape() const override;

 private:
  friend class Collider;
  float radius_ = 0.5f;  ///< local units, scaled by the largest axis of the world scale
};

class CapsuleCollider final : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderShape::Kind::Capsule) {}
  float radius() const { return radius_; }
  void setRadius(float localUnits);
  float height() const { return height_; }
  void setHeight(float localUnits);
  CapsuleDirection direction() const { return direction_; }
  void setDirection(CapsuleDirection axis);
  ColliderShape shape() const override;

 private:
  friend class Collider;
  float radius_ = 0.5f;  ///< local units
  float height_ = 2.0f;  ///< end to end, local units
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

/// A shape from triangles. Convex (the hull of the vertices) is the default and the only
/// form a body or a trigger can use; a concave mesh is for static level geometry.
class MeshCollider final : public Collider {
 public:
  MeshCollider() : Collider(ColliderShape::Kind::Mesh) {}
  bool convex() const { return convex_; }
  void setConvex(bool convex);
  const std::vector<glm::vec3>& vertices() const { return vertices_; }  ///< local units
  const std::vector<uint32_t>& indices() const { return indices_; }     ///< three per triangle (concave meshes)
  void setMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
  void setVertices(std::vector<glm::vec3> vertices);
  void setIndices(std::vector<uint32_t> indices);
  ColliderShape shape() const override;

 private:
  friend class Collider;
  friend class PhysicsWorld;
  /// Goes up with every new mesh.
  uint64_t meshStamp() const { return meshVersion_; }
  bool convex_ = true;
  std::vector<glm::vec3> vertices_;
  std::vector<uint32_t> indices_;
  uint64_t meshVersion_ = 1;
};

inline bool Collider::shapeIs(const ColliderShape& s) const {
  if (s.kind != kind_ || s.center != center_) return false;
  switch (kind_) {
    case ColliderShape::Kind::Box:
      return static_cast<const BoxCollider*>(this)->size_ == s.size;
    case ColliderShape::Kind::Sphere:
      return static_cast<const SphereCollider*>(this)->radius_ == s.radius;
    case ColliderShape::Kind::Capsule: {
      const auto* c = static_cast<const CapsuleCollider*>(this);
      return c->radius_ == s.radius && c->height_ == s.height && c->direction_ == s.direction;
    }
    case ColliderShape::Kind::Mesh: {
      const auto* m = static_cast<const MeshCollider*>(this);
      return s.vertices == &m->vertices_ && s.meshVersion == m->meshStamp() && s.convex == m->convex_;
    }
  }
  return false;
}

}  // namespace kw
