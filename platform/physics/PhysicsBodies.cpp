// Bodies: their settings applied to Bullet, their transforms taken in before the step and
// written back after it, and which of them may sit a step out.
#include "platform/physics/PhysicsWorldImpl.h"

namespace kw {

void PhysicsWorld::Impl::wakeAround(const btVector3& mn, const btVector3& mx) {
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

void PhysicsWorld::Impl::wakeAround(btCollisionObject* o) {
  if (!o || !o->getBroadphaseHandle()) return;
  btVector3 mn, mx;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
  wakeAround(mn, mx);
}

void PhysicsWorld::Impl::readd(BodyRec& b) {
  world.removeRigidBody(b.body());
  world.addRigidBody(b.body(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  for (int t : b.triggers) {
    auto* o = colliders[t]->own.object.get();
    world.removeCollisionObject(o);
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  }
}

void PhysicsWorld::Impl::applyMass(BodyRec& b) {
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
  applyTurningFriction(b);  // the shape may have changed
  b.massDirty = false;
}

void PhysicsWorld::Impl::applySettings(BodyRec& b, float step) {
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
  if (rb.sleepThreshold != b.sleepThreshold || rb.sleepAngularThreshold != b.sleepAngularThreshold) {
    b.sleepThreshold = rb.sleepThreshold;
    b.sleepAngularThreshold = rb.sleepAngularThreshold;
    // A NaN compares false in Bullet's test: the body would never sleep, as with 0.
    auto threshold = [](float t) { return std::isfinite(t) ? std::max(0.0f, t) : 0.0f; };
    body->setSleepingThresholds(threshold(b.sleepThreshold), threshold(b.sleepAngularThreshold));
    if (!b.kinematic) body->activate(true);
  }
  if (rb.sleepTime != b.sleepTime) {
    b.sleepTime = rb.sleepTime;
    const float own = b.sleepTime;
    // Not positive (or NaN): asleep as soon as it is under the thresholds; infinite: never.
    if (!(own > 0.0f))
      b.sleepClockExtra = std::numeric_limits<float>::infinity();
    else if (std::isinf(own))
      b.sleepClockExtra = -1.0f;  // the clock stands still
    else
      b.sleepClockExtra = gDeactivationTime / own - 1.0f;
    if (!b.kinematic) body->activate(true);
  }
  if (rb.rollingFriction != b.rollingFriction || rb.spinningFriction != b.spinningFriction) {
    b.rollingFriction = rb.rollingFriction;
    b.spinningFriction = rb.spinningFriction;
    applyTurningFriction(b);
    if (!b.kinematic) body->activate(true);
  }
}

void PhysicsWorld::Impl::applyTurningFriction(BodyRec& b) {
  // A flat face touches at several points, whose ordinary friction already holds it against
  // rolling and spinning; only a round part touches at one. Bullet's rows for turning friction
  // would double the solver's work for a box, for nothing.
  bool round = false;
  const btCompoundShape& shape = *b.actor.compound;
  for (int i = 0; i < shape.getNumChildShapes() && !round; ++i) {
    const int type = shape.getChildShape(i)->getShapeType();
    round = type == SPHERE_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE;
  }
  // Bullet combines them as rolling(A) * friction(B) + rolling(B) * friction(A): divided by
  // every collider's friction, a body's value is the lever arm against a default surface.
  auto arm = [round](float m) { return round && std::isfinite(m) && m > 0.0f ? m / kFriction : 0.0f; };
  b.body()->setRollingFriction(arm(b.rollingFriction));
  b.body()->setSpinningFriction(arm(b.spinningFriction));
}

void PhysicsWorld::Impl::advanceSleepClock(BodyRec& b, float step) {
  if (b.sleepClockExtra == 0.0f || b.kinematic) return;
  btRigidBody* body = b.body();
  const float under = body->getDeactivationTime();
  if (!(under > 0.0f)) return;  // over a threshold at the last step: Bullet starts it from 0
  // Bullet adds the step to it in the step and compares that with its own sleep time.
  const float next = std::isinf(b.sleepClockExtra) ? gDeactivationTime : under + step * b.sleepClockExtra;
  body->setDeactivationTime(std::max(0.0f, next));
}

void PhysicsWorld::Impl::applyEditedSettings(float step) {
  if (editedBodies.empty()) return;
  std::sort(editedBodies.begin(), editedBodies.end());
  for (int slot : editedBodies)
    if (BodyRec* b = bodies[slot].get(); b && b->settingsDirty) {
      applySettings(*b, step);
      poke(*b);  // into this step, as a body woken by anything else
    }
  editedBodies.clear();
}

bool PhysicsWorld::Impl::sitsOut(BodyRec& b, float step) {
  if (b.poked || b.awakeAfterStep || !settled(b, step)) return false;
  b.moved = false;
  b.requested = false;
  b.teleported = false;
  b.awakeBeforeStep = false;
  if (b.rb->teleportPending_) b.rb->teleportPending_ = false;
  return true;
}

void PhysicsWorld::Impl::syncBody(BodyRec& b, float step) {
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

void PhysicsWorld::Impl::syncBodies(float dt) {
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

void PhysicsWorld::Impl::writeBack(BodyRec& b) {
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

}  // namespace kw
