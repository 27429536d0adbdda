/*
 * Turns stored local placements into world ones and back, and tracks what each change makes stale.
 * Immediate writes end in touch(), which hands the subtree a fresh number from one process-wide
 * counter; localToWorld() rebuilds its matrix when that number differs from the one it was cached
 * at. setLocalPose() puts the transform on a pending list instead, and that list has to be emptied
 * before versions are compared, so code that compares them calls resolvePoses() first. Observers
 * are released before they are called, so one arming gives at most one call.
 */
#include "platform/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/GameObject.h"
#include "platform/Scene.h"

namespace kw {

glm::quat eulerDegrees(const glm::vec3& d) {
  // Z first, then X, then Y: the order content authors expect from common engines.
  const glm::vec3 r = glm::radians(d);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 toEulerDegrees(const glm::quat& qIn) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // m = Ry * Rx * Rz; m[col][row].
  float sx = -m[2][1];
  // Rounding can push the sine just past 1, where asin would return NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near x = ±90 degrees the Y and Z turns share one axis and cos(x) is almost 0, so both atan2
  // calls here would work on noise. The other branch puts the whole turn into y and fixes z at 0.
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  // Negative angles are reported as their positive equivalent, so an x of -30 reads back as 330.
  for (int i = 0; i < 3; ++i)
    if (deg[i] < 0.0f) deg[i] += 360.0f;
  return deg;
}

glm::quat lookRotation(const glm::vec3& forwardIn, const glm::vec3& upIn) {
  // Too short to give a direction: the answer is the identity rotation, not a division by zero.
  if (glm::length(forwardIn) < 1e-6f) return glm::quat(1, 0, 0, 0);
  glm::vec3 f = glm::normalize(forwardIn);
  glm::vec3 r = glm::cross(upIn, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along the up vector: any right vector will do.
    r = glm::cross(std::abs(f.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// A transform counts as its own child here, which is how setParent refuses both itself and its
// descendants with one test.
bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

bool Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return true;
  if (parent && parent->isChildOf(*this)) return false;
  // Read while parent_ is still the old parent; after the switch these would give the placement
  // under the new one.
  const glm::vec3 wp = position();
  const glm::quat wr = rotation();
  const glm::vec3 ws = lossyScale();
  Scene& scene = gameObject().scene();
  scene.detachFromParent(gameObject());
  parent_ = parent;
  if (parent)
    parent->children_.push_back(this);
  else
    scene.roots_.push_back(&gameObject());
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    glm::vec3 ps = parent ? parent->lossyScale() : glm::vec3(1.0f);
    // World scale is divided by the new parent's per axis: 3 under a parent of 2 stores 1.5. On an
    // axis where the parent is practically 0, the world value is stored undivided.
    for (int i = 0; i < 3; ++i) localScale_[i] = std::abs(ps[i]) > 1e-8f ? ws[i] / ps[i] : ws[i];
  }
  stampHierarchy(++stampCounter_);
  // Needed even after the setters above: the scale was written directly, and with
  // worldPositionStays false nothing has stamped the move yet.
  touch();
  scene.refreshActive(gameObject());
  return true;
}

int Transform::siblingIndex() const {
  const Scene& scene = gameObject().scene();
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  auto it = std::find(scene.roots_.begin(), scene.roots_.end(), &gameObject());
  return static_cast<int>(it - scene.roots_.begin());
}

template <class V, class T>
static void moveWithin(V& list, T item, int index) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return;
  list.erase(it);
  // The index counts in the list without the item, so it is the final position: moving A to 2 in A
  // B C D gives B C A D. Values out of range go to the nearest end.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, item);
}

void Transform::setSiblingIndex(int index) {
  if (parent_)
    moveWithin(parent_->children_, this, index);
  else
    moveWithin(gameObject().scene().roots_, &gameObject(), index);
  touch();
}

// An empty path gives this transform itself. The first child with a matching name is followed
// without backtracking, so with two children A of which only the second has a B, "A/B" gives null.
Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject().name() == name) {
        next = c;
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

glm::vec3 Transform::localEulerAngles() const { return toEulerDegrees(localRotation_); }
void Transform::setLocalEulerAngles(const glm::vec3& d) { setLocalRotation(eulerDegrees(d)); }

glm::mat4 Transform::localToWorld() const {
  // A marked pose has not raised version_ yet, so without this the cached matrix would pass for
  // current.
  resolvePoses();
  if (worldStamp_ == version_) return world_;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                glm::scale(glm::mat4(1.0f), localScale_);
  world_ = parent_ ? parent_->localToWorld() * m : m;
  worldStamp_ = version_;
  return world_;
}

glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

// Multiplies quaternions up the chain and never goes through the matrix, so scale cannot distort
// the result.
glm::quat Transform::rotation() const {
  return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::setPosition(const glm::vec3& world) {
  localPosition_ = parent_ ? glm::vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(world, 1.0f)) : world;
  touch();
}

void Transform::setRotation(const glm::quat& world) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
  touch();
}

void Transform::setPositionAndRotation(const glm::vec3& world, const glm::quat& worldRotation) {
  if (parent_) {
    localPosition_ = glm::vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(world, 1.0f));
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * worldRotation);
  } else {
    localPosition_ = world;
    localRotation_ = glm::normalize(worldRotation);
  }
  touch();
}

void Transform::setPositionAndRotation(const glm::vec3& world, const glm::quat& worldRotation, ParentFrame& frame) {
  if (!parent_) {
    setPositionAndRotation(world, worldRotation);
    return;
  }
  // Versions are stamps no two changes share, so the pair names one placement of one parent.
  resolvePoses();
  // The parent's version_ is read directly, hence the resolve above. Setting this transform stamps
  // downwards only, so the parent's version holds for the next sibling.
  if (frame.parent != parent_ || frame.version != parent_->version_) {
    frame.parent = parent_;
    frame.version = parent_->version_;
    frame.worldToLocal = glm::inverse(parent_->localToWorld());
    frame.inverseRotation = glm::inverse(parent_->rotation());
  }
  localPosition_ = glm::vec3(frame.worldToLocal * glm::vec4(world, 1.0f));
  localRotation_ = glm::normalize(frame.inverseRotation * worldRotation);
  touch();
}

glm::vec3 Transform::eulerAngles() const { return toEulerDegrees(rotation()); }
void Transform::setEulerAngles(const glm::vec3& d) { setRotation(eulerDegrees(d)); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
  return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(worldToLocal() * glm::vec4(world, 1.0f));
}

void Transform::lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
  glm::vec3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  setRotation(lookRotation(dir, worldUp));
}

Transform::~Transform() {
  // The pending list holds plain pointers, so a marked transform must leave it before it dies.
  if (pending_) unlinkPending();
  for (TransformObserver* o = observers_; o;) {
    TransformObserver* next = o->next_;
    o->watched_ = nullptr;
    o->next_ = nullptr;
    o = next;
  }
}

void TransformObserver::watch(Transform* t) {
  if (t == watched_) return;
  if (watched_) {
    // Walking the links rather than the nodes lets the first observer be removed the same way as a
    // later one.
    TransformObserver** link = &watched_->observers_;
    while (*link && *link != this) link = &(*link)->next_;
    if (*link) *link = next_;
    next_ = nullptr;
  }
  watched_ = t;
  if (t) {
    next_ = t->observers_;
    t->observers_ = this;
  }
}

void Transform::tellObservers() {
  TransformObserver* o = observers_;
  observers_ = nullptr;
  while (o) {
    // Read before the call, because the observer may arm itself again inside it and overwrite
    // next_. It then joins the new list and is not called again in this pass.
    TransformObserver* next = o->next_;
    o->watched_ = nullptr;
    o->next_ = nullptr;
    o->transformChanged();
    o = next;
  }
}

void Transform::setLocalPose(const glm::vec3& position, const glm::quat& rotation) {
  // Normalized before the comparison, since the stored rotation is normalized too.
  const glm::quat q = glm::normalize(rotation);
  if (position == localPosition_ && q == localRotation_) return;
  localPosition_ = position;
  localRotation_ = q;
  markPose();
}

void Transform::setLocalPose(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
  const glm::quat q = glm::normalize(rotation);
  if (position == localPosition_ && q == localRotation_ && scale == localScale_) return;
  localPosition_ = position;
  localRotation_ = q;
  localScale_ = scale;
  markPose();
}

void Transform::markPose() {
  if (pending_) return;
  pending_ = true;
  pendingPrev_ = nullptr;
  pendingNext_ = pendingHead_;
  if (pendingHead_) pendingHead_->pendingPrev_ = this;
  pendingHead_ = this;
}

// Call only while marked: for an unmarked transform both links are null, and the head would be
// cleared, losing the whole list.
void Transform::unlinkPending() {
  if (pendingPrev_)
    pendingPrev_->pendingNext_ = pendingNext_;
  else
    pendingHead_ = pendingNext_;
  if (pendingNext_) pendingNext_->pendingPrev_ = pendingPrev_;
  pendingPrev_ = pendingNext_ = nullptr;
  pending_ = false;
}

void Transform::resolvePending() {
  // Taken off the list first: an observer told inside may read a version, which must not
  // start the pass again.
  Transform* t = pendingHead_;
  pendingHead_ = nullptr;
  while (t) {
    Transform* next = t->pendingNext_;
    t->pendingPrev_ = t->pendingNext_ = nullptr;
    // Cleared before touch(), which would otherwise try to unlink from a list already taken down.
    t->pending_ = false;
    t->touch();
    t = next;
  }
}

void Transform::touch() {
  if (pending_) unlinkPending();  // this change covers the marked pose
  // Depth-first through the subtree with the one stamp. Moving a parent costs its subtree
  // once, where asking every child's version each frame cost every parent above it.
  const uint64_t stamp = ++stampCounter_;
  // Set before notify(), so an observer reading this transform's matrix gets the new placement.
  version_ = stamp;
  notify();
  for (Transform* c : children_) c->stampTree(stamp);
}

void Transform::stampTree(uint64_t stamp) {
  version_ = stamp;
  notify();
  for (Transform* c : children_) c->stampTree(stamp);
}

// Tells no observers; setParent calls touch() afterwards, which does.
void Transform::stampHierarchy(uint64_t stamp) {
  hierarchyVersion_ = stamp;
  for (Transform* c : children_) c->stampHierarchy(stamp);
}

}  // namespace kw
