#pragma once
// Placement of a scene object. Local values are stored; world values are derived on demand
// from the parents. A change stamps this transform and its descendants at once, so asking
// whether a transform moved and reusing the cached world matrix cost no walk up the parents;
// observers armed on a transform are told of the change, so a system need not ask at all.
// A pose written with setLocalPose (animation, every frame) only marks its transform: the
// stamps of its subtree are given in one pass over the marked ones, before anything reads a
// world placement or a version, so a pose written several times a frame walks its subtree
// once, and one whose writer is culled never.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/Component.h"

namespace kw {

class Transform;

/// Told once when the transform it watches changes: moved, rotated or scaled, directly or
/// through a parent, or given a new parent; it then watches nothing until armed again. A
/// system that mirrors transforms arms one for each transform it has taken in and leaves the
/// others alone; a transform nobody watches (one that moves every frame) pays nothing.
class TransformObserver {
 public:
  TransformObserver() = default;
  TransformObserver(const TransformObserver&) = delete;
  TransformObserver& operator=(const TransformObserver&) = delete;
  /// Watches `t` until its next change (null: nothing). A transform going away lets go of
  /// its observers without telling them.
  void watch(Transform* t);
  Transform* watched() const { return watched_; }
  /// Called inside the change; it must not change transforms.
  virtual void transformChanged() = 0;

 protected:
  ~TransformObserver() { watch(nullptr); }

 private:
  friend class Transform;
  Transform* watched_ = nullptr;
  TransformObserver* next_ = nullptr;
};

class Transform final : public Component {
 public:
  ~Transform() override;
  Transform* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  Transform* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  Transform& root();
  /// Re-parents; with `worldPositionStays` the world placement is kept. Null makes it a root.
  /// Refuses (returns false) to make an object a child of itself or of its descendants.
  bool setParent(Transform* parent, bool worldPositionStays = true);
  bool isChildOf(const Transform& ancestor) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  /// Direct child by name, or a path of names separated by '/'.
  Transform* find(std::string_view path) const;

  glm::vec3 localPosition() const { return localPosition_; }
  glm::quat localRotation() const { return localRotation_; }
  glm::vec3 localScale() const { return localScale_; }
  void setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    touch();
  }
  void setLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    touch();
  }
  void setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    touch();
  }
  /// Local position and rotation (and scale) in one change, for writers that set a pose
  /// every frame. Only this transform is marked; its subtree's stamps and its observers
  /// follow at the first read of any transform's world placement or version, or at the
  /// latest at `resolvePoses()` (the animation runs it in the render phase, before drawing).
  /// The pose it already has changes nothing.
  void setLocalPose(const glm::vec3& position, const glm::quat& rotation);
  void setLocalPose(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale);
  /// Brings every marked pose's subtree up to date and tells their observers.
  static void resolvePoses() {
    if (pendingHead_) resolvePending();
  }
  /// Whether a pose is marked and not yet resolved (tests).
  bool posePending() const { return pending_; }

  glm::vec3 localEulerAngles() const;  ///< degrees
  void setLocalEulerAngles(const glm::vec3& degrees);

  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void setPosition(const glm::vec3& world);
  void setRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const;  ///< degrees
  void setEulerAngles(const glm::vec3& degrees);
  /// Both at once: one change for the subtree instead of two (physics writes every awake
  /// body back this way each step).
  void setPositionAndRotation(const glm::vec3& world, const glm::quat& worldRotation);
  /// The parent's inverse placement, kept for the next transform set under the same parent
  /// while that parent stays where it is.
  struct ParentFrame {
    const Transform* parent = nullptr;
    uint64_t version = 0;  ///< the parent's, when taken
    glm::mat4 worldToLocal{1.0f};
    glm::quat inverseRotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  /// The same, with the parent's inverse taken from `frame` when it still holds (and put
  /// there when not): writing many siblings in turn inverts their parent once.
  void setPositionAndRotation(const glm::vec3& world, const glm::quat& worldRotation, ParentFrame& frame);

  glm::mat4 localToWorld() const;
  glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
  glm::vec3 transformPoint(const glm::vec3& local) const;
  glm::vec3 inverseTransformPoint(const glm::vec3& world) const;

  /// +Z, +Y and +X of the object in world space (left-handed convention of the content: +Z
  /// is forward).
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  void lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});
  void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }

  /// Increases on every change of this transform or of any of its parents' placement;
  /// systems that mirror transforms (physics, rendering) compare it to skip unchanged ones.
  uint64_t version() const {
    resolvePoses();
    return version_;
  }
  /// Increases when this transform or one of its parents gets a new parent: what is above it
  /// changed, not only where it is. Systems that look up the chain (a collider's body) ask it.
  uint64_t hierarchyVersion() const {
    resolvePoses();
    return hierarchyVersion_;
  }

 protected:
  bool canDisable() const override { return false; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class TransformObserver;
  /// Stamps this transform and every descendant: a change here moves them all.
  void touch();
  void stampTree(uint64_t stamp);
  void stampHierarchy(uint64_t stamp);
  void notify() {
    if (observers_) tellObservers();
  }
  void tellObservers();
  void markPose();
  void unlinkPending();
  static void resolvePending();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  uint64_t version_ = ++stampCounter_;
  uint64_t hierarchyVersion_ = version_;
  mutable uint64_t worldStamp_ = 0;  ///< version_ the cached matrix was computed at
  mutable glm::mat4 world_{1.0f};
  TransformObserver* observers_ = nullptr;  ///< last: the placement keeps its cache lines
  // Marked poses, a list threaded through the transforms (no allocation); process-wide like
  // the stamps.
  Transform* pendingPrev_ = nullptr;
  Transform* pendingNext_ = nullptr;
  bool pending_ = false;
  static inline Transform* pendingHead_ = nullptr;
  static inline uint64_t stampCounter_ = 0;  ///< process-wide, so every change gets a new stamp
};

/// Rotation whose +Z looks along `forward` with +Y as close to `up` as possible.
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
glm::quat eulerDegrees(const glm::vec3& degrees);
glm::vec3 toEulerDegrees(const glm::quat& q);

}  // namespace kw
