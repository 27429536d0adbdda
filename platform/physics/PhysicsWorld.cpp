#include "platform/physics/PhysicsWorld.h"

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

KW_REGISTER_SYSTEM(PhysicsWorld, 100) { engine.addSystem(std::make_unique<PhysicsWorld>()); }

namespace {

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
btTransform poseOf(const Transform& t) { return btTransform(bt(t.rotation()), bt(t.position())); }

// Friction combines by product in Bullet; sqrt(0.6) per collider gives the 0.6 that two
// default materials have in common game engines (which average).
constexpr float kFriction = 0.7745967f;
// Solid pairs closer than this count as touching.
constexpr float kContactOffset = 0.01f;  ///< m

enum class ActorKind { Body, Static, Trigger };
enum class Motion { Static, Kinematic, Dynamic };

// Fields read at every step come first in these records, so that a level at rest costs a
// cache line or two for each of them.

struct BodyCheck {
  const Rigidbody* rb = nullptr;  ///< null: a free slot
  /// Sat the last step out, and nothing has since woken, poked, moved or changed it: it sits
  /// this one out too.
  bool resting = false;
};

struct ColliderCheck {
  const Collider* c = nullptr;    ///< null: a free slot
  const Transform* tr = nullptr;  ///< c's
  /// tr's version as taken in, or as the owner body's write-back left it. Kept here rather
  /// than in the record: the write-back of every awake body updates it.
  uint64_t seenVersion = 0;
  /// In the world with its transform, trigger flag and shape as taken in; a setter of the
  /// collider, or a move of its transform, ends that.
  bool resting = false;
  /// On an awake body, whose write-back moves it every step: its transform's version is
  /// compared instead of being watched (a watch would fire at every write-back and be armed
  /// again at every step).
  bool followed = false;
};

// Armed while a record is at rest: a change of its transform ends that, and the next step looks
// at the record in full. Records that move every step are not watched, and cost nothing.
template <class Check>
struct MoveWatch final : TransformObserver {
  std::vector<Check>* checks = nullptr;
  int slot = -1;
  void transformChanged() override { (*checks)[slot].resting = false; }
};

// What a Bullet collision object stands for; its user pointer.
struct Actor {
  ActorKind kind = ActorKind::Static;
  int body = -1;      ///< owning body slot (Body, or a trigger carried by a body)
  int collider = -1;  ///< Static and Trigger actors hold one collider; a body, its first part (or -1)
  /// Body: the last step Bullet looked at its pairs (it was awake before the step). A pair of
  /// two objects Bullet did not look at keeps the contact points it had then.
  uint64_t awakeStep = 0;
  std::unique_ptr<btCompoundShape> compound;  ///< Body only
  std::unique_ptr<btCollisionObject> object;  ///< a btRigidBody for bodies; goes before its shape
  std::vector<int> children;                  ///< Body: collider slot of each compound child
};

// One cache line (the contact pass reads it for every manifold), not two.
static_assert(sizeof(Actor) <= 64);

struct alignas(64) BodyRec {
  Actor actor;
  // One cache line: what a sleeping body is asked at every step.
  Rigidbody* rb = nullptr;
  Transform* tr = nullptr;  ///< rb's, kept to spare the lookup at every step
  uint64_t seenVersion = 0;
  // Settings as last applied.
  float mass = -1.0f, drag = -1.0f, angularDrag = -1.0f, sleepThreshold = -1.0f, dampingStep = -1.0f;
  glm::vec3 dragAxes{-1.0f};
  uint32_t constraints = 0xffffffffu;
  bool kinematic : 1 = false;
  bool useGravity : 1 = true;
  bool massDirty : 1 = true;
  bool moved : 1 = false;      ///< kinematic moved or simulated body placed this step
  bool requested : 1 = false;  ///< moved by movePosition / moveRotation this step
  bool awakeBeforeStep : 1 = false;
  bool awakeAfterStep : 1 = true;  ///< as Bullet left it; false: the last step did not move it
  bool teleported : 1 = false;
  /// Woken, or its mass to compute, by something other than its own settings (a request, a
  /// collider coming or going near it): it takes part in the next step.
  bool poked : 1 = true;
  bool hasDetectPose : 1 = false;
  /// A setter of the Rigidbody changed something since its settings were last applied.
  bool settingsDirty : 1 = false;
  uint64_t liveStep = 0;      ///< the last step it was put on the live list
  float minExtent = 0.0f;     ///< m, thinnest side of the shape, for deciding to sweep
  std::vector<int> triggers;  ///< trigger colliders carried by this body
  btVector3 preStepVelocity{0, 0, 0};
  btTransform detectPose;
  MoveWatch<BodyCheck> watch;  ///< last: only bodies starting or ending a rest touch it
  btRigidBody* body() const { return static_cast<btRigidBody*>(actor.object.get()); }
};

struct alignas(64) ColliderRec {
  // One cache line with the sizes of a box or a sphere: what a collider at rest is asked.
  Collider* c = nullptr;
  Transform* tr = nullptr;  ///< c's
  bool trigger = false;
  bool attached = false;
  ColliderShape applied;
  int body = -1;               ///< owner body slot, -1 static
  int child = -1;              ///< index in the owner's compound
  uint64_t seenHierarchy = 0;  ///< tr's hierarchy version when the owner was last looked up
  uint64_t attachStep = 0;     ///< when it last went into the world, with new Bullet objects
  glm::vec3 appliedScale{1.0f};
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;
  Actor own;                                       ///< the actor of a static or trigger collider; goes before its shape
  btTransform local = btTransform::getIdentity();  ///< placement relative to the owner body
  btTransform offset = btTransform::getIdentity();  ///< the scaled centre
  MoveWatch<ColliderCheck> watch;
};

struct Departed {
  const Collider* collider = nullptr;
  Ref<Rigidbody> owner;
};

struct PairRec {
  uint64_t key = 0;
  Ref<Collider> a, b;
  int slotA = -1, slotB = -1;
  uint64_t stamp = 0;
  bool enteredA = false, enteredB = false;
  // Where each side's last looked-at step is kept, valid while no collider has gone into or
  // out of the world since (lookedGen): a pair at rest is checked without finding its sides.
  const uint64_t* lookedA = nullptr;
  const uint64_t* lookedB = nullptr;
  uint64_t lookedGen = 0;
};

// Pairs by key, stored one after the other: a level at rest walks all of them at every step.
class PairTable {
 public:
  PairRec* find(uint64_t key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second];
  }
  bool contains(uint64_t key) const { return index_.count(key) != 0; }
  /// The same for the pair of colliders `a` and `b` (key `key`). Most colliders are in the
  /// same pair step after step: where each one's last pair sits is tried first, and that
  /// spares the lookup by key.
  std::pair<PairRec*, bool> tryEmplace(uint64_t key, int a, int b) {
    const size_t need = static_cast<size_t>(std::max(a, b)) + 1;
    if (hints_.size() < need) hints_.resize(need, 0);
    uint32_t& hintA = hints_[a];
    uint32_t& hintB = hints_[b];
    if (hintA < items_.size() && items_[hintA].key == key) return {&items_[hintA], false};
    if (hintB < items_.size() && items_[hintB].key == key) {
      hintA = hintB;
      return {&items_[hintB], false};
    }
    auto result = tryEmplace(key);
    hintA = hintB = static_cast<uint32_t>(result.first - items_.data());
    return result;
  }
  std::pair<PairRec*, bool> tryEmplace(uint64_t key) {
    auto [it, added] = index_.try_emplace(key, static_cast<uint32_t>(items_.size()));
    if (added) {
      items_.emplace_back();
      items_.back().key = key;
    }
    return {&items_[it->second], added};
  }
  template <class F>
  void forEach(F f) {
    for (PairRec& p : items_) f(p);
  }
  /// Removes the pairs `drop` picks, handing each to `take` first.
  template <class Drop, class Take>
  void eraseIf(Drop drop, Take take) {
    for (size_t i = 0; i < items_.size();) {
      if (!drop(items_[i])) {
        ++i;
        continue;
      }
      index_.erase(items_[i].key);
      take(items_[i]);
      if (i + 1 != items_.size()) {
        items_[i] = std::move(items_.back());
        index_[items_[i].key] = static_cast<uint32_t>(i);
      }
      items_.pop_back();
    }
  }

 private:
  std::vector<PairRec> items_;
  std::unordered_map<uint64_t, uint32_t> index_;  ///< key -> place in items_
  std::vector<uint32_t> hints_;                   ///< collider slot -> place of its last pair
};

uint64_t pairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

Actor* actorOf(const btCollisionObject* o) { return o ? static_cast<Actor*>(o->getUserPointer()) : nullptr; }

}  // namespace

struct PhysicsWorld::Impl {
  struct Filter : btOverlapFilterCallback {
    const Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const Actor* a = actorOf(static_cast<btCollisionObject*>(p0->m_clientObject));
      const Actor* b = actorOf(static_cast<btCollisionObject*>(p1->m_clientObject));
      return a && b && impl->pairAllowed(*a, *b);
    }
  };

  // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, some 5 MB
  // written through at construction (a millisecond of every start); a level touches a few
  // dozen. Past the pools Bullet allocates from the heap, so the simulation is the same.
  static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }

  Filter filter;  // first in, last out: the pair cache keeps a pointer to it
  btDefaultCollisionConfiguration config{poolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<int> freeBodies;
  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<int> freeColliders;
  uint64_t epoch = 1;            ///< bumped when bodies come and go: colliders look for their owner again
  uint64_t attachGen = 1;        ///< bumped when a collider goes into or out of the world
  uint64_t syncedEpoch = 0;      ///< epoch at the last pass over the colliders
  bool ownersMayChange = false;  ///< during that pass: bodies came or went since the one before
  uint64_t stepNo = 0;
  PairTable triggerPairs;
  PairTable contactPairs;
  // Kept between steps so that a step allocates nothing once the scene has settled in.
  std::vector<BodyRec*> live;     ///< bodies that moved, or may move, this step
  std::vector<BodyRec*> written;  ///< bodies whose pose went back to their transform
  std::vector<int> editedBodies;  ///< slots of bodies whose settings a setter changed
  // By slot, beside the records: what the pass over a level at rest reads.
  std::vector<BodyCheck> bodyChecks;
  std::vector<ColliderCheck> colliderChecks;
  float restStep = 0.0f;    ///< s, the step `resting` was decided at
  int carriedTriggers = 0;  ///< trigger colliders on bodies: Bullet looks at their pairs at every step
  // The last walk over the pairs, and whether it left every pair holding as of that step:
  // until something is looked at or goes in or out of the world, they all still hold.
  uint64_t pairWalkStep = 0;
  uint64_t pairWalkGen = 0;
  bool pairsFirm = false;
  bool collectingLive = false;         ///< while colliders are taken in: wake-ups join `live` at once
  Transform::ParentFrame parentFrame;  ///< bodies written back in turn mostly share a parent
  bool quitting = false;
  bool warnedConcave = false;

  Impl() {
    filter.impl = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(bt(gravity));
    world.setForceUpdateAllAabbs(false);  // static objects are updated when they move
  }

  ~Impl() {
    for (auto& b : bodies)
      if (b) world.removeRigidBody(b->body());
    for (auto& c : colliders)
      if (c && c->own.object) world.removeCollisionObject(c->own.object.get());
  }

  // -- pairs -----------------------------------------------------------------------------

  Motion motionOf(const Actor& a) const {
    if (a.body < 0) return Motion::Static;
    return bodies[a.body]->kinematic ? Motion::Kinematic : Motion::Dynamic;
  }

  bool pairAllowed(const Actor& a, const Actor& b) const {
    if (a.body >= 0 && a.body == b.body) return false;  // parts of one body
    const Motion ma = motionOf(a), mb = motionOf(b);
    if (a.kind == ActorKind::Trigger || b.kind == ActorKind::Trigger)
      return ma != Motion::Static || mb != Motion::Static;
    return ma == Motion::Dynamic || mb == Motion::Dynamic;
  }

  int colliderAt(const Actor& a, int index) const {
    // A body's first part is kept beside its list: most bodies have one, and a contact pass
    // then reads no list.
    if (a.kind != ActorKind::Body || index == 0) return a.collider;
    return index >= 0 && index < static_cast<int>(a.children.size()) ? a.children[index] : -1;
  }

  // -- bodies ----------------------------------------------------------------------------

  void wakeAround(const btVector3& mn, const btVector3& mx) {
    struct Cb : btBroadphaseAabbCallback {
      Impl* impl = nullptr;
      bool process(const btBroadphaseProxy* p) override {
        auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
        if (auto* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject()) {
          rb->activate(true);
          if (const Actor* a = actorOf(o); a && a->kind == ActorKind::Body && impl->bodies[a->body])
            impl->poke(*impl->bodies[a->body]);
        }
        return true;
      }
    } cb;
    cb.impl = this;
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase.aabbTest(mn - pad, mx + pad, cb);
  }

  void wakeAround(btCollisionObject* o) {
    if (!o || !o->getBroadphaseHandle()) return;
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
    wakeAround(mn, mx);
  }

  // Re-adding makes Bullet re-sort the object (static, kinematic, simulated lists) and
  // re-filter its pairs.
  void readd(BodyRec& b) {
    world.removeRigidBody(b.body());
    world.addRigidBody(b.body(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    for (int t : b.triggers) {
      auto* o = colliders[t]->own.object.get();
      world.removeCollisionObject(o);
      world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }
  }

  void applyGravity(BodyRec& b) {
    b.body()->setGravity(b.useGravity && !b.kinematic ? bt(gravity) : btVector3(0, 0, 0));
  }

  void applyMass(BodyRec& b) {
    btRigidBody* body = b.body();
    if (b.kinematic) {
      body->setMassProps(0, btVector3(0, 0, 0));
      // A mass of 0 makes Bullet flag the body static; kinematic bodies are not.
      body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    } else {
      const float m = std::isfinite(b.mass) && b.mass > 1e-7f ? b.mass : 1e-7f;
      btVector3 inertia(0, 0, 0);
      if (b.actor.compound->getNumChildShapes() > 0) b.actor.compound->calculateLocalInertia(m, inertia);
      if (inertia.fuzzyZero()) inertia.setValue(m / 6.0f, m / 6.0f, m / 6.0f);  // a 1 m cube
      body->setMassProps(m, inertia);
    }
    body->updateInertiaTensor();
    applyGravity(b);
    btVector3 mn, mx;
    b.actor.compound->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 e = mx - mn;
    b.minExtent = b.actor.compound->getNumChildShapes() > 0 ? std::max(0.0f, std::min({e.x(), e.y(), e.z()})) : 0.0f;
    b.massDirty = false;
  }

  void applySettings(BodyRec& b, float step) {
    const RigidbodySettings& rb = b.rb->settings();
    b.settingsDirty = false;
    btRigidBody* body = b.body();
    if (rb.isKinematic != b.kinematic) {
      b.kinematic = rb.isKinematic;
      if (b.kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(DISABLE_DEACTIVATION);
      } else {
        // Simulated from where the transform has it now, at rest.
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setWorldTransform(poseOf(*b.tr));
        body->setInterpolationWorldTransform(body->getWorldTransform());
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(ACTIVE_TAG);
        body->activate(true);
      }
      applyMass(b);
      readd(b);
    }
    if (rb.mass != b.mass) {
      b.mass = rb.mass;
      b.massDirty = true;
    }
    if (b.massDirty) applyMass(b);
    if (rb.useGravity != b.useGravity) {
      b.useGravity = rb.useGravity;
      applyGravity(b);
      body->activate(true);
    }
    if (rb.drag != b.drag || rb.angularDrag != b.angularDrag || step != b.dampingStep || rb.dragAxes != b.dragAxes) {
      b.drag = rb.drag;
      b.angularDrag = rb.angularDrag;
      b.dampingStep = step;
      b.dragAxes = rb.dragAxes;
      // Bullet scales velocity by (1 - d)^step; drag in 1/s means 1 / (1 + drag * step).
      auto damping = [step](float drag) {
        if (!(drag > 0.0f) || !(step > 0.0f)) return 0.0f;
        return std::clamp(1.0f - std::pow(1.0f + drag * step, -1.0f / step), 0.0f, 1.0f);
      };
      // Drag on some axes only is applied by hand before each step (Bullet's is the same on
      // every axis).
      body->setDamping(b.dragAxes == glm::vec3(1.0f) ? damping(b.drag) : 0.0f, damping(b.angularDrag));
    }
    if (rb.constraints != b.constraints) {
      b.constraints = rb.constraints;
      const uint32_t c = b.constraints;
      body->setLinearFactor(
          btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
      body->setAngularFactor(
          btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
      body->activate(true);
    }
    if (rb.sleepThreshold != b.sleepThreshold) {
      b.sleepThreshold = rb.sleepThreshold;
      const float t = std::max(0.0f, b.sleepThreshold);
      body->setSleepingThresholds(t, t);
      if (!b.kinematic) body->activate(true);
    }
  }

  // Settings as applied, transform as last seen and no drag to apply by hand.
  static bool settled(const BodyRec& b, float step) {
    return !b.massDirty && !b.settingsDirty && b.tr->version() == b.seenVersion && step == b.dampingStep &&
           (b.kinematic || b.dragAxes == glm::vec3(1.0f) || !(b.drag > 0.0f));
  }

  // Settings changed by setters since the last step, in slot order as the walk over the
  // bodies would meet them (re-adding a body changes Bullet's order of the bodies).
  void applyEditedSettings(float step) {
    if (editedBodies.empty()) return;
    std::sort(editedBodies.begin(), editedBodies.end());
    for (int slot : editedBodies)
      if (BodyRec* b = bodies[slot].get(); b && b->settingsDirty) {
        applySettings(*b, step);
        poke(*b);  // into this step, as a body woken by anything else
      }
    editedBodies.clear();
  }
  static bool noRequest(const Rigidbody& rb) {
    return !rb.pendingPosition_ && !rb.pendingRotation_ && rb.pendingForce_ == glm::vec3(0.0f) &&
           rb.pendingDeltaV_ == glm::vec3(0.0f);
  }

  void markLive(BodyRec& b) {
    if (b.liveStep == stepNo) return;
    b.liveStep = stepNo;
    live.push_back(&b);
  }

  // Every wake-up this layer causes goes through here, so that a body nobody woke, asleep
  // since before the last step, can be left out of the step without asking Bullet.
  void poke(BodyRec& b) {
    b.poked = true;
    bodyChecks[b.actor.body].resting = false;
    if (collectingLive) markLive(b);
  }

  // Asleep, nothing woke it (requests do) and nothing to take in: it sits this step out.
  // Most bodies of a level at rest are like that.
  static bool sitsOut(BodyRec& b, float step) {
    if (b.poked || b.awakeAfterStep || !settled(b, step)) return false;
    b.moved = false;
    b.requested = false;
    b.teleported = false;
    b.awakeBeforeStep = false;
    if (b.rb->teleportPending_) b.rb->teleportPending_ = false;
    return true;
  }

  void syncBody(BodyRec& b, float step) {
    Rigidbody& rb = *b.rb;
    b.moved = false;
    b.requested = false;
    b.teleported = false;
    b.poked = false;
    markLive(b);
    if (settled(b, step) && noRequest(rb)) {
      rb.teleportPending_ = false;
      return;
    }
    btRigidBody* body = b.body();
    applySettings(b, step);
    const uint64_t v = b.tr->version();
    if (v != b.seenVersion) {
      b.seenVersion = v;
      btTransform was = body->getWorldTransform();
      btTransform now = poseOf(*b.tr);
      if (!(was == now)) {
        body->setWorldTransform(now);
        if (!b.kinematic) body->setInterpolationWorldTransform(now);
        if (!b.kinematic || rb.teleportPending_) b.teleported = true;
        b.moved = true;
        body->activate(true);
        world.updateSingleAabb(body);
      }
    }
    rb.teleportPending_ = false;
    if (rb.pendingPosition_ || rb.pendingRotation_) {
      btTransform t = body->getWorldTransform();
      if (rb.pendingPosition_) t.setOrigin(bt(*rb.pendingPosition_));
      if (rb.pendingRotation_) t.setRotation(bt(*rb.pendingRotation_));
      rb.pendingPosition_.reset();
      rb.pendingRotation_.reset();
      body->setWorldTransform(t);
      if (!b.kinematic) body->setInterpolationWorldTransform(t);
      b.moved = true;
      b.requested = true;
      body->activate(true);
      world.updateSingleAabb(body);
    }
    if (!b.kinematic && b.dragAxes != glm::vec3(1.0f) && b.drag > 0.0f && step > 0.0f) {
      const float keep = 1.0f / (1.0f + b.drag * step);
      const glm::vec3 factor = glm::mix(glm::vec3(1.0f), glm::vec3(keep), glm::clamp(b.dragAxes, 0.0f, 1.0f));
      const btVector3 v = body->getLinearVelocity();
      body->setLinearVelocity(btVector3(v.x() * factor.x, v.y() * factor.y, v.z() * factor.z));
    }
    if (!b.kinematic) {
      if (rb.pendingForce_ != glm::vec3(0.0f)) {
        body->applyCentralForce(bt(rb.pendingForce_));
        body->activate(true);
      }
      if (rb.pendingDeltaV_ != glm::vec3(0.0f)) {
        body->setLinearVelocity(body->getLinearVelocity() + bt(rb.pendingDeltaV_));
        body->activate(true);
      }
    }
    rb.pendingForce_ = glm::vec3(0.0f);
    rb.pendingDeltaV_ = glm::vec3(0.0f);
  }

  // -- colliders -------------------------------------------------------------------------

  // Whether the next step has nothing to take in for the collider, as far as it alone goes.
  static bool colliderSettled(const ColliderRec& r, const ColliderCheck& k) {
    return r.attached && r.tr->version() == k.seenVersion && r.c->isTrigger() == r.trigger && r.c->shapeIs(r.applied);
  }

  int resolveOwner(const Collider& c) const {
    for (const Transform* t = &c.transform(); t; t = t->parent())
      for (auto& comp : t->gameObject().components())
        if (auto* rb = dynamic_cast<const Rigidbody*>(comp.get()); rb && rb->slot_ >= 0) return rb->slot_;
    return -1;
  }

  void buildShape(ColliderRec& r, bool convexOnly) {
    const ColliderShape& s = r.applied;
    const glm::vec3 sc = glm::abs(r.appliedScale);
    const float maxScale = std::max({sc.x, sc.y, sc.z});
    r.mesh.reset();
    r.shape.reset();
    switch (s.kind) {
      case ColliderShape::Kind::Box:
        r.shape = std::make_unique<btBoxShape>(bt(glm::max(glm::abs(s.size) * sc * 0.5f, glm::vec3(1e-4f))));
        break;
      case ColliderShape::Kind::Sphere:
        r.shape = std::make_unique<btSphereShape>(std::max(1e-4f, std::abs(s.radius) * maxScale));
        break;
      case ColliderShape::Kind::Capsule: {
        const int axis = static_cast<int>(s.direction);
        const float radialScale = std::max(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
        const float radius = std::max(1e-4f, std::abs(s.radius) * radialScale);
        const float cylinder = std::max(0.0f, std::abs(s.height) * sc[axis] - 2.0f * radius);
        if (axis == 0)
          r.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
        else if (axis == 2)
          r.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
        else
          r.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
        break;
      }
      case ColliderShape::Kind::Mesh: {
        const auto* verts = s.vertices;
        if (!verts || verts->empty()) {
          r.shape = std::make_unique<btSphereShape>(1e-4f);  // nothing to collide with
          break;
        }
        const glm::vec3 scale = r.appliedScale;
        const bool concave = !s.convex && s.indices && s.indices->size() >= 3;
        if (concave && !convexOnly) {
          r.mesh = std::make_unique<btTriangleMesh>();
          const auto& idx = *s.indices;
          for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            if (idx[i] >= verts->size() || idx[i + 1] >= verts->size() || idx[i + 2] >= verts->size()) continue;
            r.mesh->addTriangle(bt((*verts)[idx[i]] * scale), bt((*verts)[idx[i + 1]] * scale),
                                bt((*verts)[idx[i + 2]] * scale));
          }
          if (r.mesh->getNumTriangles() > 0) {
            r.shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true);
            break;
          }
          r.mesh.reset();
        }
        if (concave && convexOnly && !warnedConcave) {
          warnedConcave = true;
          log::warning("a concave mesh collider on a body or a trigger is used as its convex hull", r.c);
        }
        // Bullet rounds a hull by its margin; the hull is shrunk by that much first, so that
        // the surface stays where the mesh has it.
        std::vector<float> coords;
        coords.reserve(verts->size() * 3);
        for (const glm::vec3& p : *verts) {
          const glm::vec3 q = p * scale;
          coords.insert(coords.end(), {q.x, q.y, q.z});
        }
        btConvexHullComputer computer;
        const float margin = 0.04f;  // m, Bullet's default
        const btScalar shrunk =
            computer.compute(coords.data(), 3 * sizeof(float), static_cast<int>(verts->size()), margin, 0.25f);
        auto hull = std::make_unique<btConvexHullShape>();
        if (shrunk >= 0 && computer.vertices.size() >= 4) {
          for (int i = 0; i < computer.vertices.size(); ++i) hull->addPoint(computer.vertices[i], false);
          hull->setMargin(shrunk);
        } else {
          for (const glm::vec3& p : *verts) hull->addPoint(bt(p * scale), false);
          hull->setMargin(0.0f);  // flat or degenerate: no room to shrink
        }
        hull->recalcLocalAabb();
        r.shape = std::move(hull);
        break;
      }
    }
    r.shape->setUserPointer(r.c);
    r.offset = btTransform(btQuaternion::getIdentity(), bt(s.center * r.appliedScale));
  }

  // Placement of the collider relative to its owner body, from the transforms.
  void computeLocal(ColliderRec& r) {
    if (r.body < 0) {
      r.local = btTransform::getIdentity();
      return;
    }
    const Transform& bodyT = bodies[r.body]->rb->transform();
    const Transform& t = r.c->transform();
    if (&bodyT == &t) {
      r.local = btTransform::getIdentity();
      return;
    }
    const glm::quat bq = bodyT.rotation();
    const glm::vec3 p = glm::inverse(bq) * (t.position() - bodyT.position());
    const glm::quat q = glm::normalize(glm::inverse(bq) * t.rotation());
    r.local = btTransform(bt(q), bt(p));
  }

  // A collider standing alone uses its shape directly, placed with its centre offset.
  void configureSingle(ColliderRec& r, int slot, ActorKind kind) {
    Actor& a = r.own;
    a.kind = kind;
    a.body = r.body;
    a.collider = slot;
    a.children.clear();
    a.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = a.object.get();
    o->setCollisionShape(r.shape.get());
    o->setUserPointer(&a);
    o->setFriction(kFriction);
    int flags = r.body >= 0 ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (kind == ActorKind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->forceActivationState(r.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    o->setWorldTransform(singlePose(r));
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    wakeAround(o);
  }

  btTransform singlePose(const ColliderRec& r) const {
    if (r.body >= 0) return bodies[r.body]->body()->getWorldTransform() * r.local * r.offset;
    return poseOf(r.c->transform()) * r.offset;
  }

  void attach(ColliderRec& r, int slot) {
    r.attachStep = stepNo;
    ++attachGen;
    r.body = resolveOwner(*r.c);
    r.trigger = r.c->isTrigger();
    computeLocal(r);
    buildShape(r, r.body >= 0 || r.trigger);
    if (r.trigger) {
      configureSingle(r, slot, ActorKind::Trigger);
      if (r.body >= 0) {
        bodies[r.body]->triggers.push_back(slot);
        ++carriedTriggers;
      }
    } else if (r.body < 0) {
      configureSingle(r, slot, ActorKind::Static);
    } else {
      BodyRec& b = *bodies[r.body];
      r.child = b.actor.compound->getNumChildShapes();
      b.actor.compound->addChildShape(r.local * r.offset, r.shape.get());
      b.actor.children.push_back(slot);
      b.actor.collider = b.actor.children.front();
      bodyShapeChanged(b);
    }
    r.attached = true;
  }

  void bodyShapeChanged(BodyRec& b) {
    b.massDirty = true;
    poke(b);
    btRigidBody* body = b.body();
    // Old contact points carry child indices that no longer hold.
    if (body->getBroadphaseHandle())
      world.getPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(), &dispatcher);
    world.updateSingleAabb(body);
    if (!b.kinematic) body->activate(true);
  }

  void detach(ColliderRec& r) {
    if (!r.attached) return;
    r.attached = false;
    colliderChecks[r.c->slot_].resting = false;
    ++attachGen;
    if (r.own.object) {
      btCollisionObject* o = r.own.object.get();
      wakeAround(o);
      world.removeCollisionObject(o);
      r.own.object.reset();
      if (r.trigger && r.body >= 0) {
        std::erase(bodies[r.body]->triggers, r.c->slot_);
        --carriedTriggers;
      }
    } else if (r.body >= 0 && r.child >= 0) {
      BodyRec& b = *bodies[r.body];
      wakeAround(b.body());
      // Bullet moves the last child into the freed index; mirror that.
      b.actor.compound->removeChildShapeByIndex(r.child);
      const int last = static_cast<int>(b.actor.children.size()) - 1;
      if (r.child != last) {
        b.actor.children[r.child] = b.actor.children[last];
        colliders[b.actor.children[r.child]]->child = r.child;
      }
      b.actor.children.pop_back();
      b.actor.collider = b.actor.children.empty() ? -1 : b.actor.children.front();
      bodyShapeChanged(b);
    }
    r.body = -1;
    r.child = -1;
  }

  void syncCollider(ColliderRec& r, int slot) {
    Collider& c = *r.c;
    const uint64_t v = r.tr->version();
    uint64_t& seen = colliderChecks[slot].seenVersion;
    const bool moved = v != seen;
    if (moved) seen = v;
    bool rebuild = !r.attached || c.isTrigger() != r.trigger;
    // The owner can only change when bodies come or go, or when something above the
    // collider gets a new parent (which moves it too).
    if (ownersMayChange || (moved && r.tr->hierarchyVersion() != r.seenHierarchy)) {
      r.seenHierarchy = r.tr->hierarchyVersion();
      if (!rebuild && resolveOwner(c) != r.body) rebuild = true;
    }
    if (!c.shapeIs(r.applied)) {
      r.applied = c.shape();
      rebuild = true;
    }
    if (moved) {
      const glm::vec3 scale = r.tr->lossyScale();
      if (scale != r.appliedScale) {
        r.appliedScale = scale;
        rebuild = true;
      }
    }
    if (rebuild) {
      detach(r);
      attach(r, slot);
      return;
    }
    if (!moved) return;
    if (r.own.object) {
      btCollisionObject* o = r.own.object.get();
      if (r.body >= 0)
        computeLocal(r);  // carried by a body: placed relative to it
      else
        wakeAround(o);
      o->setWorldTransform(singlePose(r));
      world.updateSingleAabb(o);
      wakeAround(o);
    } else if (r.body >= 0) {
      const btTransform before = r.local;
      computeLocal(r);
      if (!(before == r.local)) {
        BodyRec& b = *bodies[r.body];
        b.actor.compound->updateChildTransform(r.child, r.local * r.offset);
        b.massDirty = true;
        poke(b);
        world.updateSingleAabb(b.body());
        if (!b.kinematic) b.body()->activate(true);
      }
    }
  }

  // -- notifications ---------------------------------------------------------------------

  static void behavioursOf(GameObject& o, std::vector<Ref<Behaviour>>& out) {
    if (!o.activeInHierarchy() || o.destroyPending()) return;
    for (auto& comp : o.components())
      if (auto* b = dynamic_cast<Behaviour*>(comp.get()); b && b->isActiveAndEnabled()) out.emplace_back(b);
  }

  // Behaviours told about a collider: those on its object and, for a part of a body on
  // another object, those on the body's object.
  // A departing collider has already left its body: `departedOwner` stands in for it.
  std::vector<Ref<Behaviour>> listeners(Collider& c, bool bodyOnly, Rigidbody* departedOwner = nullptr) const {
    std::vector<Ref<Behaviour>> out;
    Rigidbody* rb = departedOwner;
    if (c.slot_ >= 0) {
      const int b = colliders[c.slot_]->body;
      if (b >= 0) rb = bodies[b]->rb;
    }
    if (bodyOnly && rb) {
      behavioursOf(rb->gameObject(), out);
      return out;
    }
    behavioursOf(c.gameObject(), out);
    if (rb && &rb->gameObject() != &c.gameObject()) behavioursOf(rb->gameObject(), out);
    return out;
  }

  void deliverTrigger(bool enter, const Ref<Collider>& self, const Ref<Collider>& other,
                      const Departed* departed = nullptr) {
    if (quitting || !self || !other) return;
    Rigidbody* owner = departed && departed->collider == self.get() ? departed->owner.get() : nullptr;
    for (auto& ref : listeners(*self, false, owner)) {
      Behaviour* b = ref.get();
      Collider* o = other.get();
      if (!b || !o || !b->isActiveAndEnabled()) continue;
      if (enter)
        BehaviourAccess::triggerEnter(*b, *o);
      else
        BehaviourAccess::triggerExit(*b, *o);
    }
  }

  void triggerEnter(uint64_t key) {
    PairRec* p = triggerPairs.find(key);
    if (!p) return;
    Ref<Collider> a = p->a, b = p->b;
    p->enteredA = true;
    deliverTrigger(true, a, b);
    p = triggerPairs.find(key);  // the first side may have ended the pair
    if (!p || !(p->a == a)) return;
    p->enteredB = true;
    deliverTrigger(true, b, a);
  }

  void triggerExit(const PairRec& p, const Departed* departed = nullptr) {
    if (p.enteredA) deliverTrigger(false, p.a, p.b, departed);
    if (p.enteredB) deliverTrigger(false, p.b, p.a, departed);
  }

  // Ends every pair of a collider leaving the world; trigger partners hear "left".
  std::vector<PairRec> takePairsOf(int slot) {
    std::vector<PairRec> ended;
    auto involved = [slot](const PairRec& p) { return p.slotA == slot || p.slotB == slot; };
    triggerPairs.eraseIf(involved, [&](PairRec& p) { ended.push_back(std::move(p)); });
    contactPairs.eraseIf(involved, [](PairRec&) {});
    return ended;
  }

  struct NewContact {
    uint64_t key;
    int slotA, slotB;
    Collision forA, forB;
  };

  // A body not awake before the step was at rest, and Bullet stops the bodies it puts to
  // sleep: its velocity before the step was 0.
  glm::vec3 preVelocity(const Actor& a) const {
    if (a.body < 0) return glm::vec3(0);
    const BodyRec& b = *bodies[a.body];
    return b.awakeBeforeStep ? gl(b.preStepVelocity) : glm::vec3(0);
  }

  // Whether Bullet brought the object's pairs up to date in this step. A static object is
  // never awake; a trigger carried by a body always is (it cannot sleep).
  bool looked(const Actor& a) const {
    if (a.kind == ActorKind::Body) return a.awakeStep == stepNo;
    assert(a.object->isActive() == (a.body >= 0));
    return a.body >= 0;
  }

  // Where the last step Bullet brought this collider's pairs up to date is kept.
  const uint64_t* lookedAt(const ColliderRec& r) const {
    static constexpr uint64_t kNever = 0;
    if (!r.own.object) return &bodies[r.body]->actor.awakeStep;
    return r.body >= 0 ? &stepNo : &kNever;
  }

  // A pair not seen in this step still holds if neither side was looked at and it was seen
  // the last time one was: the manifold has not changed since. A side out of the world, or
  // back in it with new objects since, must show the pair again.
  bool keepsPoints(PairRec& p) const {
    if (p.stamp == stepNo) return true;
    if (p.lookedGen != attachGen) {
      const int n = static_cast<int>(colliders.size());
      const ColliderRec* ra = p.slotA >= 0 && p.slotA < n ? colliders[p.slotA].get() : nullptr;
      const ColliderRec* rb = p.slotB >= 0 && p.slotB < n ? colliders[p.slotB].get() : nullptr;
      if (!ra || !rb || !ra->attached || !rb->attached || ra->attachStep > p.stamp || rb->attachStep > p.stamp)
        return false;
      p.lookedA = lookedAt(*ra);
      p.lookedB = lookedAt(*rb);
      p.lookedGen = attachGen;
    }
    const uint64_t a = *p.lookedA, b = *p.lookedB;
    if (a == stepNo || b == stepNo || p.stamp < std::max(a, b)) return false;
    p.stamp = stepNo;
    return true;
  }

  // Every point of a manifold between two actors of one collider each joins the same pair.
  static bool onePart(const Actor& a) { return a.kind != ActorKind::Body || a.children.size() <= 1; }

  void collectPairs(std::vector<uint64_t>& newTriggers, std::vector<NewContact>& newContacts) {
    const int n = dispatcher.getNumManifolds();
    btPersistentManifold* const* manifolds = dispatcher.getInternalManifoldPointer();
    std::unordered_map<uint64_t, size_t> fresh;  // contacts first seen this step
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = manifolds[i];
      const int points = m->getNumContacts();
      if (points == 0) continue;
      const Actor* A = actorOf(m->getBody0());
      const Actor* B = actorOf(m->getBody1());
      if (!A || !B) continue;
      // Bullet did not look at a pair of two sleeping or static objects: its points, and so
      // its pairs, are those of the last step it did (kept alive in keepsPoints).
      if (!looked(*A) && !looked(*B)) continue;
      const bool trigger = A->kind == ActorKind::Trigger || B->kind == ActorKind::Trigger;
      PairTable& table = trigger ? triggerPairs : contactPairs;
      // The points of a manifold nearly always join the same two parts: look the pair up
      // once for a run of them (a level at rest is hundreds of such manifolds every step).
      uint64_t lastKey = 0;
      bool haveLast = false;
      const bool oneKey = onePart(*A) && onePart(*B);
      for (int k = 0; k < points; ++k) {
        const btManifoldPoint& pt = m->getContactPoint(k);
        if (pt.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
        const int ca = colliderAt(*A, pt.m_index0), cb = colliderAt(*B, pt.m_index1);
        if (ca < 0 || cb < 0 || ca == cb) continue;
        const uint64_t key = pairKey(ca, cb);
        bool inserted = false;
        if (!haveLast || key != lastKey) {
          auto [pair, added] = table.tryEmplace(key, ca, cb);
          inserted = added;
          pair->stamp = stepNo;
          lastKey = key;
          haveLast = true;
          if (inserted) {
            PairRec& p = *pair;
            p.slotA = ca;
            p.slotB = cb;
            p.a = colliders[ca]->c;
            p.b = colliders[cb]->c;
            if (trigger) {
              newTriggers.push_back(key);
            } else {
              fresh[key] = newContacts.size();
              NewContact nc{key, ca, cb, {}, {}};
              const glm::vec3 va = preVelocity(*A), vb = preVelocity(*B);
              nc.forA.collider = p.b;
              nc.forA.thisCollider = p.a;
              nc.forA.rigidbody = B->body >= 0 ? bodies[B->body]->rb : nullptr;
              nc.forA.relativeVelocity = vb - va;
              nc.forB.collider = p.a;
              nc.forB.thisCollider = p.b;
              nc.forB.rigidbody = A->body >= 0 ? bodies[A->body]->rb : nullptr;
              nc.forB.relativeVelocity = va - vb;
              newContacts.push_back(std::move(nc));
            }
          }
        }
        // The rest of the points would find the same pair again; only a new contact wants them.
        if (trigger || fresh.empty()) {
          if (oneKey) break;
          continue;
        }
        auto f = fresh.find(key);
        if (f == fresh.end()) {
          if (oneKey) break;
          continue;
        }
        NewContact& nc = newContacts[f->second];
        if (nc.forA.contacts.size() >= 8) continue;
        // Bullet's normal points from B to A; each side gets it pointing towards itself.
        const bool same = nc.slotA == ca;
        const glm::vec3 nB = gl(pt.m_normalWorldOnB);
        const glm::vec3 onA = gl(pt.getPositionWorldOnA()), onB = gl(pt.getPositionWorldOnB());
        nc.forA.contacts.push_back({same ? onA : onB, same ? nB : -nB, pt.getDistance()});
        nc.forB.contacts.push_back({same ? onB : onA, same ? -nB : nB, pt.getDistance()});
      }
    }
  }

  // Solid parts of bodies that moved further than their own thickness since the last step
  // are swept against triggers, so that a thin volume crossed between two steps is noticed.
  struct SweepHit {
    int trigger, collider;
  };
  void sweepMovers(std::vector<SweepHit>& hits) {
    struct Cb : btCollisionWorld::ConvexResultCallback {
      const Impl* impl;
      const Actor* self;
      int selfCollider;
      std::vector<SweepHit>* hits;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Actor* a = actorOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return a && a->kind == ActorKind::Trigger && impl->pairAllowed(*self, *a);
      }
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        if (const Actor* a = actorOf(r.m_hitCollisionObject)) hits->push_back({a->collider, selfCollider});
        return m_closestHitFraction;
      }
    };
    // A body left out of `live` is where it was at its last detection.
    for (BodyRec* bp : live) {
      BodyRec& b = *bp;
      btRigidBody* body = b.body();
      const btTransform now = body->getWorldTransform();
      const bool had = b.hasDetectPose;
      const btTransform before = b.detectPose;
      b.detectPose = now;
      b.hasDetectPose = true;
      if (!had || b.teleported || b.actor.children.empty()) continue;
      if ((now.getOrigin() - before.getOrigin()).length() <= 0.9f * b.minExtent) continue;
      for (size_t i = 0; i < b.actor.children.size(); ++i) {
        const btCollisionShape* shape = b.actor.compound->getChildShape(static_cast<int>(i));
        if (!shape->isConvex()) continue;
        const btTransform& childT = b.actor.compound->getChildTransform(static_cast<int>(i));
        Cb cb;
        cb.impl = this;
        cb.self = &b.actor;
        cb.selfCollider = b.actor.children[i];
        cb.hits = &hits;
        world.convexSweepTest(static_cast<const btConvexShape*>(shape), before * childT, now * childT, cb);
      }
    }
  }

  void syncBodies(float dt) {
    const bool restHolds = dt == restStep;  // resting was decided for this step length
    restStep = dt;
    const size_t n = bodyChecks.size();
    for (size_t i = 0; i < n; ++i) {
      BodyCheck& k = bodyChecks[i];
      if (!k.rb || (k.resting && restHolds)) continue;
      BodyRec& b = *bodies[i];
      // Stores only on a change: for bodies awake throughout, the array is only read.
      if (sitsOut(b, dt)) {
        k.resting = true;
        b.watch.watch(b.tr);
      } else {
        if (k.resting) k.resting = false;
        syncBody(b, dt);
      }
    }
  }

  void syncColliders() {
    const size_t n = colliderChecks.size();
    for (size_t i = 0; i < n; ++i) {
      ColliderCheck& k = colliderChecks[i];
      if (!k.c || (!ownersMayChange && k.resting && (!k.followed || k.tr->version() == k.seenVersion))) continue;
      ColliderRec& r = *colliders[i];
      // At rest once a step finds nothing new: one just taken in is usually on a moving body.
      if (!ownersMayChange && colliderSettled(r, k)) {
        k.resting = true;
        if (r.body >= 0 && bodies[r.body]->awakeAfterStep) {
          k.followed = true;
          if (r.watch.watched()) r.watch.watch(nullptr);
        } else {
          k.followed = false;
          r.watch.watch(r.tr);
        }
      } else {
        if (k.resting) k.resting = false;
        syncCollider(r, static_cast<int>(i));
      }
    }
  }

  void seenAfterWrite(int slot) {
    ColliderCheck& k = colliderChecks[slot];
    k.seenVersion = k.tr->version();
  }

  // Back to its transform if Bullet moved it (or, kinematic, a request did).
  void writeBack(BodyRec& b) {
    btRigidBody* body = b.body();
    const bool wasAwake = b.awakeAfterStep;
    b.awakeAfterStep = body->isActive();
    if (b.awakeAfterStep && b.liveStep != stepNo) bodyChecks[b.actor.body].resting = false;  // woken by the step
    if (wasAwake && !b.awakeAfterStep) {
      // Fallen asleep: its colliders are watched again rather than compared at every step.
      for (int c : b.actor.children) colliderChecks[c].resting = false;
      for (int c : b.triggers) colliderChecks[c].resting = false;
    }
    if (!(b.kinematic ? b.requested : (b.awakeBeforeStep || b.awakeAfterStep))) return;
    const btTransform& t = body->getWorldTransform();
    b.tr->setPositionAndRotation(gl(t.getOrigin()), gl(t.getRotation()), parentFrame);
    written.push_back(&b);
  }

  void step(float dt) {
    ++stepNo;
    live.clear();
    applyEditedSettings(dt);
    syncBodies(dt);
    collectingLive = true;
    ownersMayChange = syncedEpoch != epoch;
    syncedEpoch = epoch;
    syncColliders();
    collectingLive = false;
    ownersMayChange = false;
#ifndef NDEBUG
    // What was left out really had nothing to take in.
    for (auto& bp : bodies)
      assert(!bp || bp->liveStep == stepNo ||
             (!bp->body()->isActive() && noRequest(*bp->rb) && settled(*bp, dt) && !bp->rb->teleportPending_));
    for (size_t i = 0; i < colliders.size(); ++i)
      assert(!colliderChecks[i].resting || colliderSettled(*colliders[i], colliderChecks[i]));
#endif
    // The others are asleep since before the last step, where they were then.
    bool anyAwake = false;
    for (size_t i = 0; i < live.size(); ++i) {
      BodyRec& b = *live[i];
      if (b.massDirty) applyMass(b);
      btRigidBody* body = b.body();
      b.awakeBeforeStep = body->isActive();
      anyAwake = anyAwake || b.awakeBeforeStep;
      if (b.awakeBeforeStep) b.actor.awakeStep = stepNo;
      if (!b.triggers.empty() && (b.awakeBeforeStep || b.moved)) {
        for (int t : b.triggers) {
          ColliderRec& r = *colliders[t];
          if (!r.own.object) continue;
          r.own.object->setWorldTransform(singlePose(r));
          world.updateSingleAabb(r.own.object.get());
        }
      }
      b.preStepVelocity = body->getLinearVelocity();
    }
    std::vector<SweepHit> swept;
    sweepMovers(swept);

    world.stepSimulation(dt, 0, dt);

    // Simulated bodies write their pose back; kinematic ones that were moved by
    // movePosition too, so that the transform shows where they went.
    written.clear();
    if (anyAwake) {
      const size_t n = bodies.size();
      for (size_t i = 0; i < n; ++i) {
        if (bodies[i]) writeBack(*bodies[i]);
      }
    } else {
      // Nothing was awake, so the step woke nothing: Bullet wakes a body only with an awake
      // one beside it. The bodies left out are still asleep where they were.
      for (BodyRec* bp : live) {
        writeBack(*bp);
        assert(!bp->awakeAfterStep);
      }
    }
    // Versions are read after every write-back, so that a nested body's move is not taken
    // for a move made by a script.
    for (BodyRec* b : written) {
      b->seenVersion = b->tr->version();
      // A body of one part leaves its list unread.
      if (b->actor.children.size() == 1)
        seenAfterWrite(b->actor.collider);
      else
        for (int c : b->actor.children) seenAfterWrite(c);
      for (int c : b->triggers) seenAfterWrite(c);
    }

    std::vector<uint64_t> newTriggers;
    std::vector<NewContact> newContacts;
    // With nothing awake and no trigger on a body, Bullet looked at no pair: no manifold to
    // read, and the pairs all hold as they did.
    const bool nothingLooked = !anyAwake && carriedTriggers == 0;
    if (!nothingLooked) collectPairs(newTriggers, newContacts);
    std::vector<PairRec> ended;
    if (!(nothingLooked && pairsFirm && pairWalkGen == attachGen)) walkPairs(ended);
    // Crossed between two steps: in the volume neither before nor now.
    std::vector<PairRec> transient;
    for (const SweepHit& h : swept) {
      if (h.trigger < 0 || h.collider < 0 || !colliders[h.trigger] || !colliders[h.collider]) continue;
      const uint64_t key = pairKey(h.trigger, h.collider);
      if (triggerPairs.contains(key)) continue;
      bool seen =
          std::any_of(ended.begin(), ended.end(), [&](const PairRec& p) { return pairKey(p.slotA, p.slotB) == key; });
      seen = seen || std::any_of(transient.begin(), transient.end(),
                                 [&](const PairRec& p) { return pairKey(p.slotA, p.slotB) == key; });
      if (seen) continue;
      PairRec p;
      p.slotA = h.trigger;
      p.slotB = h.collider;
      p.a = colliders[h.trigger]->c;
      p.b = colliders[h.collider]->c;
      transient.push_back(std::move(p));
    }

    // Notifications last: scripts may change anything from here on.
    for (auto& p : ended) triggerExit(p);
    for (uint64_t key : newTriggers) triggerEnter(key);
    for (auto& p : transient) {
      p.enteredA = p.enteredB = true;
      deliverTrigger(true, p.a, p.b);
      deliverTrigger(true, p.b, p.a);
      triggerExit(p);
    }
    for (auto& nc : newContacts) {
      if (!contactPairs.contains(nc.key)) continue;  // ended by an earlier notification
      deliverContact(nc.forA);
      deliverContact(nc.forB);
    }
  }

  // Ends the pairs that no longer hold; the others are stamped with this step.
  void walkPairs(std::vector<PairRec>& ended) {
    if (pairWalkStep + 1 < stepNo) {
      // Walks were left out since: every pair held at each of those steps.
      const uint64_t last = pairWalkStep;
      auto held = [this, last](PairRec& p) {
        if (p.stamp == last) p.stamp = stepNo - 1;
      };
      triggerPairs.forEach(held);
      contactPairs.forEach(held);
    }
    triggerPairs.eraseIf([this](PairRec& p) { return !keepsPoints(p); },
                         [&](PairRec& p) { ended.push_back(std::move(p)); });
    // Bullet drops a sliding contact for a single step now and then (seen with capsules on
    // boxes); a pair only ends after two steps apart, so that a slide is one contact.
    bool firm = true;
    contactPairs.eraseIf(
        [&](PairRec& p) {
          if (keepsPoints(p)) return false;
          if (stepNo - p.stamp >= 2) return true;
          firm = false;
          return false;
        },
        [](PairRec&) {});
    pairsFirm = firm;
    pairWalkStep = stepNo;
    pairWalkGen = attachGen;
  }

  void deliverContact(const Collision& c) {
    if (quitting || !c.thisCollider || !c.collider) return;
    for (auto& ref : listeners(*c.thisCollider, true))
      if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) BehaviourAccess::collisionEnter(*b, c);
  }
};

// -- PhysicsWorld ------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::of(Engine& engine) { return engine.system<PhysicsWorld>(); }

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(const glm::vec3& g) {
  if (!std::isfinite(g.x + g.y + g.z)) return;
  impl_->gravity = g;
  impl_->world.setGravity(bt(g));
  for (auto& b : impl_->bodies) {
    if (!b || b->kinematic) continue;
    impl_->applyGravity(*b);
    b->body()->activate(true);
    impl_->poke(*b);
  }
}

void PhysicsWorld::fixedStep(Engine&, float step) {
  if (!(step > 0.0f)) return;
  try {
    impl_->step(step);
  } catch (const std::exception& e) {
    log::error(std::string("physics step failed: ") + e.what());
  }
}

void PhysicsWorld::applicationQuit(Engine&) { impl_->quitting = true; }

void PhysicsWorld::stepSimulationOnly(float step) { impl_->world.stepSimulation(step, 0, step); }

int PhysicsWorld::bodyCount() const {
  return static_cast<int>(
      std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](auto& b) { return b != nullptr; }));
}

int PhysicsWorld::colliderCount() const {
  return static_cast<int>(
      std::count_if(impl_->colliders.begin(), impl_->colliders.end(), [](auto& c) { return c != nullptr; }));
}

void PhysicsWorld::addBody(Rigidbody& rb) {
  if (rb.slot_ >= 0) return;
  Impl& I = *impl_;
  int slot;
  if (!I.freeBodies.empty()) {
    slot = I.freeBodies.back();
    I.freeBodies.pop_back();
  } else {
    slot = static_cast<int>(I.bodies.size());
    I.bodies.emplace_back();
    I.bodyChecks.emplace_back();
  }
  auto rec = std::make_unique<BodyRec>();
  BodyRec& b = *rec;
  b.rb = &rb;
  b.tr = &rb.transform();
  b.actor.kind = ActorKind::Body;
  b.actor.body = slot;
  b.actor.compound = std::make_unique<btCompoundShape>(true);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.actor.compound.get(), btVector3(1, 1, 1));
  info.m_friction = kFriction;
  info.m_startWorldTransform = poseOf(rb.transform());
  b.actor.object = std::make_unique<btRigidBody>(info);
  btRigidBody* body = b.body();
  body->setUserPointer(&b.actor);
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);  // gravity is set per body
  b.kinematic = rb.isKinematic();
  if (b.kinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->forceActivationState(DISABLE_DEACTIVATION);
  }
  b.seenVersion = rb.transform().version();
  b.watch.checks = &I.bodyChecks;
  b.watch.slot = slot;
  I.bodies[slot] = std::move(rec);
  I.bodyChecks[slot] = BodyCheck{&rb};
  rb.slot_ = slot;
  I.applySettings(b, 0.02f);
  if (!b.kinematic) {
    body->setLinearVelocity(bt(rb.velocity_));
    body->setAngularVelocity(bt(rb.angularVelocity_));
  }
  I.world.addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  ++I.epoch;
}

void PhysicsWorld::removeBody(Rigidbody& rb) {
  Impl& I = *impl_;
  const int slot = rb.slot_;
  if (slot < 0 || slot >= static_cast<int>(I.bodies.size()) || !I.bodies[slot] || I.bodies[slot]->rb != &rb) return;
  BodyRec& b = *I.bodies[slot];
  btRigidBody* body = b.body();
  rb.velocity_ = gl(body->getLinearVelocity());
  rb.angularVelocity_ = gl(body->getAngularVelocity());
  // Its colliders wait, outside the world, for the next step to find their new owner.
  std::vector<int> parts = b.actor.children;
  parts.insert(parts.end(), b.triggers.begin(), b.triggers.end());
  for (int c : parts) I.detach(*I.colliders[c]);
  I.wakeAround(body);
  I.world.removeRigidBody(body);
  I.bodies[slot].reset();
  I.bodyChecks[slot] = BodyCheck{};
  I.freeBodies.push_back(slot);
  rb.slot_ = -1;
  ++I.epoch;
}

void PhysicsWorld::addCollider(Collider& c) {
  if (c.slot_ >= 0) return;
  Impl& I = *impl_;
  int slot;
  if (!I.freeColliders.empty()) {
    slot = I.freeColliders.back();
    I.freeColliders.pop_back();
  } else {
    slot = static_cast<int>(I.colliders.size());
    I.colliders.emplace_back();
    I.colliderChecks.emplace_back();
  }
  auto rec = std::make_unique<ColliderRec>();
  rec->c = &c;
  rec->tr = &c.transform();
  rec->seenHierarchy = rec->tr->hierarchyVersion();
  rec->applied = c.shape();
  rec->appliedScale = c.transform().lossyScale();
  rec->watch.checks = &I.colliderChecks;
  rec->watch.slot = slot;
  ColliderRec& r = *rec;
  I.colliders[slot] = std::move(rec);
  I.colliderChecks[slot] = ColliderCheck{.c = &c, .tr = &c.transform(), .seenVersion = c.transform().version()};
  c.slot_ = slot;
  // In the world at once, so that queries made before the next step see it.
  I.attach(r, slot);
}

void PhysicsWorld::removeCollider(Collider& c) {
  Impl& I = *impl_;
  const int slot = c.slot_;
  if (slot < 0 || slot >= static_cast<int>(I.colliders.size()) || !I.colliders[slot] || I.colliders[slot]->c != &c)
    return;
  ColliderRec& r = *I.colliders[slot];
  Departed departed{&c, r.body >= 0 ? I.bodies[r.body]->rb : nullptr};
  std::vector<PairRec> ended = I.takePairsOf(slot);
  I.detach(r);
  I.colliders[slot].reset();
  I.colliderChecks[slot] = ColliderCheck{};
  I.freeColliders.push_back(slot);
  c.slot_ = -1;
  // Told after the collider has left the world: a script reacting to it sees it gone.
  for (auto& p : ended) I.triggerExit(p, &departed);
}

glm::vec3 PhysicsWorld::bodyVelocity(const Rigidbody& rb, bool angular) const {
  const btRigidBody* body = impl_->bodies[rb.slot_]->body();
  return gl(angular ? body->getAngularVelocity() : body->getLinearVelocity());
}

void PhysicsWorld::setBodyVelocity(Rigidbody& rb, bool angular, const glm::vec3& v) {
  BodyRec& b = *impl_->bodies[rb.slot_];
  if (b.kinematic) return;
  if (angular)
    b.body()->setAngularVelocity(bt(v));
  else
    b.body()->setLinearVelocity(bt(v));
  if (v != glm::vec3(0.0f)) b.body()->activate(true);
  impl_->poke(b);
}

void PhysicsWorld::bodyPose(const Rigidbody& rb, glm::vec3& p, glm::quat& q) const {
  const btTransform& t = impl_->bodies[rb.slot_]->body()->getWorldTransform();
  p = gl(t.getOrigin());
  q = gl(t.getRotation());
}

bool PhysicsWorld::bodySleeping(const Rigidbody& rb) const {
  return impl_->bodies[rb.slot_]->body()->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::setBodyAwake(Rigidbody& rb, bool awake) {
  BodyRec& b = *impl_->bodies[rb.slot_];
  if (b.kinematic) return;
  impl_->poke(b);
  if (awake)
    b.body()->activate(true);
  else
    b.body()->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::bodyTeleported(Rigidbody& rb) { impl_->bodyChecks[rb.slot_].resting = false; }

void PhysicsWorld::bodySettingsChanged(Rigidbody& rb) {
  BodyRec& b = *impl_->bodies[rb.slot_];
  impl_->bodyChecks[rb.slot_].resting = false;
  if (b.settingsDirty) return;
  b.settingsDirty = true;
  impl_->editedBodies.push_back(rb.slot_);
}

void PhysicsWorld::colliderChanged(Collider& c) { impl_->colliderChecks[c.slot_].resting = false; }

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction triggers) const {
  const float len = glm::length(direction);
  if (!(len > 1e-9f) || !(maxDistance > 0.0f) || !std::isfinite(origin.x + origin.y + origin.z)) return false;
  const glm::vec3 dir = direction / len;
  const float dist = std::min(std::isfinite(maxDistance) ? maxDistance : 1e6f, 1e6f);
  const bool hitTriggers = triggers == QueryTriggerInteraction::UseGlobal
                               ? queriesHitTriggers
                               : triggers == QueryTriggerInteraction::Collide;
  struct Cb : btCollisionWorld::RayResultCallback {
    const Impl* impl;
    uint32_t mask;
    bool hitTriggers;
    int collider = -1;
    btVector3 normal;
    bool layerOk(int slot) const {
      const int layer = impl->colliders[slot]->c->gameObject().layer();
      return (mask >> layer) & 1u;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const Actor* a = actorOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
      if (!a || (a->kind == ActorKind::Trigger && !hitTriggers)) return false;
      return a->kind == ActorKind::Body || layerOk(a->collider);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      const Actor* a = actorOf(r.m_collisionObject);
      if (!a) return m_closestHitFraction;
      int slot = a->collider;
      if (a->kind == ActorKind::Body)
        slot = r.m_localShapeInfo ? impl->colliderAt(*a, r.m_localShapeInfo->m_triangleIndex) : -1;
      // A ray starting inside a collider does not report it.
      if (slot < 0 || !layerOk(slot) || r.m_hitFraction <= 0.0f) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      normal = normalInWorldSpace ? r.m_hitNormalLocal
                                  : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      collider = slot;
      return r.m_hitFraction;
    }
  } cb;
  cb.impl = impl_.get();
  cb.mask = layerMask;
  cb.hitTriggers = hitTriggers;
  const btVector3 from = bt(origin), to = bt(origin + dir * dist);
  impl_->world.rayTest(from, to, cb);
  if (cb.collider < 0) return false;
  ColliderRec& r = *impl_->colliders[cb.collider];
  hit.collider = r.c;
  hit.rigidbody = r.body >= 0 ? impl_->bodies[r.body]->rb : nullptr;
  hit.distance = cb.m_closestHitFraction * dist;
  hit.point = origin + dir * hit.distance;
  hit.normal = gl(cb.normal.fuzzyZero() ? btVector3(0, 0, 0) : cb.normal.normalized());
  return true;
}

}  // namespace kw
