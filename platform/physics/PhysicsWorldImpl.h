#pragma once
// The physics world's own records, shared by its files and included by no other: the Bullet
// objects each body and collider stands for, the tables of pairs, and the world's state.
//   PhysicsWorld.cpp   the step, in the order it runs, and the world's settings
//   PhysicsBodies.cpp  bodies: settings, poses in and out, what sits a step out
//   PhysicsShapes.cpp  colliders: shapes, owners, going into and out of the world
//   PhysicsPairs.cpp   trigger and contact pairs, and the notifications they give
//   PhysicsQueries.cpp ray casts and the sweeps of fast bodies against triggers
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

namespace physics {
inline btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform poseOf(const Transform& t) { return btTransform(bt(t.rotation()), bt(t.position())); }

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
  float sleepAngularThreshold = -1.0f, sleepTime = -1.0f, rollingFriction = -1.0f, spinningFriction = -1.0f;
  /// How much faster than Bullet's own clock (one sleep time for every body) the body's time
  /// under the thresholds runs, less one: 0 for Bullet's sleep time.
  float sleepClockExtra = 0.0f;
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

inline uint64_t pairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

inline Actor* actorOf(const btCollisionObject* o) { return o ? static_cast<Actor*>(o->getUserPointer()) : nullptr; }

}  // namespace physics

using namespace physics;

struct PhysicsWorld::Impl {
  struct Filter : btOverlapFilterCallback {
    const Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const Actor* a = actorOf(static_cast<btCollisionObject*>(p0->m_clientObject));
      const Actor* b = actorOf(static_cast<btCollisionObject*>(p1->m_clientObject));
      return a && b && impl->pairAllowed(*a, *b);
    }
  };

  // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, written
  // through at construction at every start (docs/costs.md); a level touches a few dozen. Past
  // the pools Bullet allocates from the heap, so the simulation is the same.
  static btDefaultCollisionConstructionInfo poolSizes();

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

  Impl();
  ~Impl();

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

  void wakeAround(const btVector3& mn, const btVector3& mx);
  void wakeAround(btCollisionObject* o);

  // Re-adding makes Bullet re-sort the object (static, kinematic, simulated lists) and
  // re-filter its pairs.
  void readd(BodyRec& b);

  void applyGravity(BodyRec& b) {
    b.body()->setGravity(b.useGravity && !b.kinematic ? bt(gravity) : btVector3(0, 0, 0));
  }

  // Mass, inertia and what else depends on the shape.
  void applyMass(BodyRec& b);
  // Rolling and spinning friction, for bodies with a round part.
  void applyTurningFriction(BodyRec& b);
  void applySettings(BodyRec& b, float step);
  // Bullet has one sleep time for all bodies; a body's own is kept by running its time under
  // the thresholds faster or slower, before each step it is awake for.
  static void advanceSleepClock(BodyRec& b, float step);

  // Settings as applied, transform as last seen and no drag to apply by hand.
  static bool settled(const BodyRec& b, float step) {
    return !b.massDirty && !b.settingsDirty && b.tr->version() == b.seenVersion && step == b.dampingStep &&
           (b.kinematic || b.dragAxes == glm::vec3(1.0f) || !(b.drag > 0.0f));
  }

  // Settings changed by setters since the last step, in slot order as the walk over the
  // bodies would meet them (re-adding a body changes Bullet's order of the bodies).
  void applyEditedSettings(float step);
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
  static bool sitsOut(BodyRec& b, float step);
  void syncBody(BodyRec& b, float step);

  // -- colliders -------------------------------------------------------------------------

  // Whether the next step has nothing to take in for the collider, as far as it alone goes.
  static bool colliderSettled(const ColliderRec& r, const ColliderCheck& k) {
    return r.attached && r.tr->version() == k.seenVersion && r.c->isTrigger() == r.trigger && r.c->shapeIs(r.applied);
  }

  int resolveOwner(const Collider& c) const;
  void buildShape(ColliderRec& r, bool convexOnly);

  // Placement of the collider relative to its owner body, from the transforms.
  void computeLocal(ColliderRec& r);

  // A collider standing alone uses its shape directly, placed with its centre offset.
  void configureSingle(ColliderRec& r, int slot, ActorKind kind);

  btTransform singlePose(const ColliderRec& r) const {
    if (r.body >= 0) return bodies[r.body]->body()->getWorldTransform() * r.local * r.offset;
    return poseOf(r.c->transform()) * r.offset;
  }

  void attach(ColliderRec& r, int slot);
  void bodyShapeChanged(BodyRec& b);
  void detach(ColliderRec& r);
  void syncCollider(ColliderRec& r, int slot);

  // -- notifications ---------------------------------------------------------------------

  static void behavioursOf(GameObject& o, std::vector<Ref<Behaviour>>& out);

  // Behaviours told about a collider: those on its object and, for a part of a body on
  // another object, those on the body's object.
  // A departing collider has already left its body: `departedOwner` stands in for it.
  std::vector<Ref<Behaviour>> listeners(Collider& c, bool bodyOnly, Rigidbody* departedOwner = nullptr) const;

  void deliverTrigger(bool enter, const Ref<Collider>& self, const Ref<Collider>& other,
                      const Departed* departed = nullptr);

  void triggerEnter(uint64_t key);
  void triggerExit(const PairRec& p, const Departed* departed = nullptr);

  // Ends every pair of a collider leaving the world; trigger partners hear "left".
  std::vector<PairRec> takePairsOf(int slot);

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
  bool keepsPoints(PairRec& p) const;

  // Every point of a manifold between two actors of one collider each joins the same pair.
  static bool onePart(const Actor& a) { return a.kind != ActorKind::Body || a.children.size() <= 1; }

  void collectPairs(std::vector<uint64_t>& newTriggers, std::vector<NewContact>& newContacts);

  // Solid parts of bodies that moved further than their own thickness since the last step
  // are swept against triggers, so that a thin volume crossed between two steps is noticed.
  struct SweepHit {
    int trigger, collider;
  };
  void sweepMovers(std::vector<SweepHit>& hits);
  void syncBodies(float dt);
  void syncColliders();

  void seenAfterWrite(int slot) {
    ColliderCheck& k = colliderChecks[slot];
    k.seenVersion = k.tr->version();
  }

  // Back to its transform if Bullet moved it (or, kinematic, a request did).
  void writeBack(BodyRec& b);
  void step(float dt);

  // Ends the pairs that no longer hold; the others are stamped with this step.
  void walkPairs(std::vector<PairRec>& ended);
  void deliverContact(const Collision& c);
};

}  // namespace kw
