// The step, in the order it runs: settings, bodies and colliders taken in, Bullet's step,
// poses written back, pairs found and ended, notifications last.
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/physics/PhysicsWorldImpl.h"

namespace kw {

KW_REGISTER_SYSTEM(PhysicsWorld, 100) { engine.addSystem(std::make_unique<PhysicsWorld>()); }

btDefaultCollisionConstructionInfo PhysicsWorld::Impl::poolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

PhysicsWorld::Impl::Impl() {
  filter.impl = this;
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(bt(gravity));
  world.setForceUpdateAllAabbs(false);  // static objects are updated when they move
}

PhysicsWorld::Impl::~Impl() {
  for (auto& b : bodies)
    if (b) world.removeRigidBody(b->body());
  for (auto& c : colliders)
    if (c && c->own.object) world.removeCollisionObject(c->own.object.get());
}

void PhysicsWorld::Impl::step(float dt) {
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
    if (b.awakeBeforeStep) {
      b.actor.awakeStep = stepNo;
      advanceSleepClock(b, dt);
    }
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

}  // namespace kw
