// Ray casts, and the sweeps that catch a thin trigger crossed between two steps.
#include "platform/physics/PhysicsWorldImpl.h"

namespace kw {

// Compares each live body's pose with the one stored at the previous call and, if it went far
// enough, sweeps its convex parts along that path. It appends to hits one trigger slot and body
// collider slot per touch.
void PhysicsWorld::Impl::sweepMovers(std::vector<SweepHit>& hits) {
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
      // Handing back the unchanged fraction keeps the sweep at full length, so triggers behind the
      // first one are reported too.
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
    // Stored before the skips below, so that a body that is new, teleported or slow still starts
    // its next sweep from here.
    b.detectPose = now;
    b.hasDetectPose = true;
    if (!had || b.teleported || b.actor.children.empty()) continue;
    // A shorter move still overlaps its old place: with a thinnest side of 0.2 m, sweeping starts
    // beyond 0.18 m. Turning on the spot does not count.
    if ((now.getOrigin() - before.getOrigin()).length() <= 0.9f * b.minExtent) continue;
    for (size_t i = 0; i < b.actor.children.size(); ++i) {
      const btCollisionShape* shape = b.actor.compound->getChildShape(static_cast<int>(i));
      // The cast to btConvexShape below relies on this check.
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

// Finds the nearest accepted collider along the ray; on false, hit is left untouched.
bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction triggers) const {
  const float len = glm::length(direction);
  // Written as negations so that NaN is refused too; the sum turns non-finite if one origin
  // component is.
  if (!(len > 1e-9f) || !(maxDistance > 0.0f) || !std::isfinite(origin.x + origin.y + origin.z)) return false;
  const glm::vec3 dir = direction / len;
  // An infinite maxDistance becomes 1e6, which keeps the end point finite.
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
      // Layer 3 passes when bit 3 is set, as in a mask of 8.
      return (mask >> layer) & 1u;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const Actor* a = actorOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
      if (!a || (a->kind == ActorKind::Trigger && !hitTriggers)) return false;
      // A body's parts may be on different layers, so its test waits until the part struck is
      // known.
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
      // Narrowing the fraction drops everything farther, so the last hit accepted is the nearest.
      // Refused hits leave it alone, and the ray goes on behind them.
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
  // The fraction runs over dist, not the length of direction: 0.25 of 50 m gives 12.5 m.
  hit.distance = cb.m_closestHitFraction * dist;
  hit.point = origin + dir * hit.distance;
  // A zero normal stays zero, as normalizing it would divide by zero.
  hit.normal = gl(cb.normal.fuzzyZero() ? btVector3(0, 0, 0) : cb.normal.normalized());
  return true;
}

}  // namespace kw
