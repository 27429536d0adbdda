// Colliders: the Bullet shape built from each, the body it belongs to, and its going into and
// out of the world.
#include "platform/Log.h"
#include "platform/physics/PhysicsWorldImpl.h"

namespace kw {

// Keeps each collider's Bullet shape and its place in the world in step with the scene.
// addCollider attaches a collider at once: attach finds its owner, the nearest Rigidbody in the
// world on its object or above, builds the shape, then makes it either a collision object of its
// own (static or trigger) or a child of the body's compound. On each step syncColliders looks at
// the colliders not at rest; a new owner, shape, scale or trigger flag means detach and attach
// again, while a plain move only updates a placement. Slots index colliders and colliderChecks
// alike.
int PhysicsWorld::Impl::resolveOwner(const Collider& c) const {
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (auto& comp : t->gameObject().components())
      if (auto* rb = dynamic_cast<const Rigidbody*>(comp.get()); rb && rb->slot_ >= 0) return rb->slot_;
  return -1;
}

// The collider must be detached first, because the old shape is freed here and a Bullet object or
// compound would still point at it.
void PhysicsWorld::Impl::buildShape(ColliderRec& r, bool convexOnly) {
  const ColliderShape& s = r.applied;
  const glm::vec3 sc = glm::abs(r.appliedScale);
  const float maxScale = std::max({sc.x, sc.y, sc.z});
  r.mesh.reset();
  r.shape.reset();
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      // Bullet takes half extents: a side of 2 under a scale of 3 gives 3. The floor keeps a flat
      // box from having no thickness.
      r.shape = std::make_unique<btBoxShape>(bt(glm::max(glm::abs(s.size) * sc * 0.5f, glm::vec3(1e-4f))));
      break;
    case ColliderShape::Kind::Sphere:
      // A sphere cannot stretch, so the largest scale wins: radius 0.5 under scale (1, 2, 3) gives
      // 1.5.
      r.shape = std::make_unique<btSphereShape>(std::max(1e-4f, std::abs(s.radius) * maxScale));
      break;
    case ColliderShape::Kind::Capsule: {
      const int axis = static_cast<int>(s.direction);
      const float radialScale = std::max(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
      const float radius = std::max(1e-4f, std::abs(s.radius) * radialScale);
      // Bullet's capsule height leaves out the two caps: height 2 with radius 0.5 gives a cylinder
      // of 1. A height below the diameter gives 0, which is a sphere.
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
        // The shape must not stay null, as the code after the switch and the callers use it.
        r.shape = std::make_unique<btSphereShape>(1e-4f);  // nothing to collide with
        break;
      }
      // The sign is kept here, unlike in sc, so that a negative scale mirrors the mesh.
      const glm::vec3 scale = r.appliedScale;
      const bool concave = !s.convex && s.indices && s.indices->size() >= 3;
      if (concave && !convexOnly) {
        r.mesh = std::make_unique<btTriangleMesh>();
        const auto& idx = *s.indices;
        // An incomplete last triangle is ignored: 7 indices give two triangles.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
          if (idx[i] >= verts->size() || idx[i + 1] >= verts->size() || idx[i + 2] >= verts->size()) continue;
          r.mesh->addTriangle(bt((*verts)[idx[i]] * scale), bt((*verts)[idx[i + 1]] * scale),
                              bt((*verts)[idx[i + 2]] * scale));
        }
        if (r.mesh->getNumTriangles() > 0) {
          // The shape reads its triangles through r.mesh, so the record has to keep the mesh as
          // long as the shape is in use.
          r.shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true);
          break;
        }
        // No triangle had valid indices, so the vertices are used as a hull below.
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
      // The last argument of compute caps the shrink at a quarter of the hull's inner radius: with
      // an inner radius of 0.1 the margin becomes 0.025, not 0.04.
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
      // Points were added without updating the bounds, so this is done once, after the margin is
      // set, because the bounds include it.
      hull->recalcLocalAabb();
      r.shape = std::move(hull);
      break;
    }
  }
  r.shape->setUserPointer(r.c);
  r.offset = btTransform(btQuaternion::getIdentity(), bt(s.center * r.appliedScale));
}

// The body's scale stays out of the placement, since a Bullet pose has none; the collider's own
// scale is already in its shape and offset.
void PhysicsWorld::Impl::computeLocal(ColliderRec& r) {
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
  // With the body at x = 1, turned 90 degrees about z, and the collider at x = 3, the difference
  // (2, 0, 0) becomes (0, -2, 0) in the body's frame.
  const glm::vec3 p = glm::inverse(bq) * (t.position() - bodyT.position());
  const glm::quat q = glm::normalize(glm::inverse(bq) * t.rotation());
  r.local = btTransform(bt(q), bt(p));
}

void PhysicsWorld::Impl::configureSingle(ColliderRec& r, int slot, ActorKind kind) {
  Actor& a = r.own;
  a.kind = kind;
  a.body = r.body;
  a.collider = slot;
  a.children.clear();
  a.object = std::make_unique<btCollisionObject>();
  btCollisionObject* o = a.object.get();
  o->setCollisionShape(r.shape.get());
  // Bullet keeps this address. It stays valid because records are held by pointer and do not move
  // when the colliders vector grows.
  o->setUserPointer(&a);
  o->setFriction(kFriction);
  int flags = r.body >= 0 ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (kind == ActorKind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o->setCollisionFlags(flags);
  // A trigger on a body never sleeps, so Bullet updates its pairs at every step; a static object
  // is never awake. looked() and lookedAt() rely on both.
  o->forceActivationState(r.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  o->setWorldTransform(singlePose(r));
  world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  wakeAround(o);
}

// The order matters: computeLocal needs the owner, and the placement in the world needs both
// r.local and the r.offset that buildShape sets.
void PhysicsWorld::Impl::attach(ColliderRec& r, int slot) {
  r.attachStep = stepNo;
  ++attachGen;
  r.body = resolveOwner(*r.c);
  r.trigger = r.c->isTrigger();
  computeLocal(r);
  // Bullet's triangle mesh shape is meant for objects that do not move, so bodies and triggers get
  // the hull.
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
    // The count before adding is the new child's index. The children list grows in the same order,
    // so that entry i names the collider of compound child i.
    r.child = b.actor.compound->getNumChildShapes();
    b.actor.compound->addChildShape(r.local * r.offset, r.shape.get());
    b.actor.children.push_back(slot);
    b.actor.collider = b.actor.children.front();
    bodyShapeChanged(b);
  }
  r.attached = true;
}

// The mass is only marked here. poke makes the body take part in the step, which computes it once
// however many parts came or went.
void PhysicsWorld::Impl::bodyShapeChanged(BodyRec& b) {
  b.massDirty = true;
  poke(b);
  btRigidBody* body = b.body();
  // Old contact points carry child indices that no longer hold.
  if (body->getBroadphaseHandle()) world.getPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(), &dispatcher);
  world.updateSingleAabb(body);
  if (!b.kinematic) body->activate(true);
}

void PhysicsWorld::Impl::detach(ColliderRec& r) {
  if (!r.attached) return;
  r.attached = false;
  colliderChecks[r.c->slot_].resting = false;
  ++attachGen;
  if (r.own.object) {
    btCollisionObject* o = r.own.object.get();
    // Sleeping bodies that rested on this object must be woken while it still has its bounds in
    // the world.
    wakeAround(o);
    world.removeCollisionObject(o);
    r.own.object.reset();
    // r.trigger is the flag as attached; the collider's own may already have changed, which is
    // often why it is being detached.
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
    // With children 4, 7, 9, removing index 0 leaves 9, 7, and the record of collider 9 must then
    // say child 0.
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

void PhysicsWorld::Impl::syncCollider(ColliderRec& r, int slot) {
  Collider& c = *r.c;
  const uint64_t v = r.tr->version();
  uint64_t& seen = colliderChecks[slot].seenVersion;
  const bool moved = v != seen;
  if (moved) seen = v;
  bool rebuild = !r.attached || c.isTrigger() != r.trigger;
  // The owner can only change when bodies come or go, or when something above the
  // collider gets a new parent (which moves it too).
  if (ownersMayChange || (moved && r.tr->hierarchyVersion() != r.seenHierarchy)) {
    // Noted even when a rebuild is already due, because attach looks up the owner itself.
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
    // attach has used the current transform, so no move is left to apply.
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
    // The world does not refresh the bounds of inactive objects by itself, so a moved static one
    // needs this.
    world.updateSingleAabb(o);
    // This wakes bodies at the new place; for a static object, those at the old place were woken
    // before the pose changed.
    wakeAround(o);
  } else if (r.body >= 0) {
    const btTransform before = r.local;
    computeLocal(r);
    // A part's version also changes when its whole body is moved. Only a different placement on
    // the body touches the compound and its mass.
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

void PhysicsWorld::Impl::syncColliders() {
  const size_t n = colliderChecks.size();
  for (size_t i = 0; i < n; ++i) {
    ColliderCheck& k = colliderChecks[i];
    // A resting collider is skipped unless bodies came or went, which may give it another owner. A
    // followed one has no watch to end its rest, so its version is compared.
    if (!k.c || (!ownersMayChange && k.resting && (!k.followed || k.tr->version() == k.seenVersion))) continue;
    ColliderRec& r = *colliders[i];
    // At rest once a step finds nothing new: one just taken in is usually on a moving body.
    if (!ownersMayChange && colliderSettled(r, k)) {
      k.resting = true;
      if (r.body >= 0 && bodies[r.body]->awakeAfterStep) {
        k.followed = true;
        // The watch is dropped, or each write-back of the awake body would end the rest.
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
    // Both tables grow together, so that one slot number serves for both.
    I.colliderChecks.emplace_back();
  }
  auto rec = std::make_unique<ColliderRec>();
  rec->c = &c;
  rec->tr = &c.transform();
  rec->seenHierarchy = rec->tr->hierarchyVersion();
  rec->applied = c.shape();
  rec->appliedScale = c.transform().lossyScale();
  // This points at the vector itself, not at an element, so it still holds after the table grows.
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
  // The record must belong to this very collider, since slots are reused.
  if (slot < 0 || slot >= static_cast<int>(I.colliders.size()) || !I.colliders[slot] || I.colliders[slot]->c != &c)
    return;
  ColliderRec& r = *I.colliders[slot];
  // The owner is kept now because detach clears r.body, and listeners on the body's object must
  // still be found.
  Departed departed{&c, r.body >= 0 ? I.bodies[r.body]->rb : nullptr};
  // Pairs are keyed by slot, so they are taken out before the slot is free for another collider.
  std::vector<PairRec> ended = I.takePairsOf(slot);
  I.detach(r);
  I.colliders[slot].reset();
  I.colliderChecks[slot] = ColliderCheck{};
  // From here on a script told below may add a collider into this slot; the loop uses only its own
  // pair records.
  I.freeColliders.push_back(slot);
  c.slot_ = -1;
  // Told after the collider has left the world: a script reacting to it sees it gone.
  for (auto& p : ended) I.triggerExit(p, &departed);
}

// This only ends the rest; the next step compares the values and rebuilds if they differ. The
// collider must hold a slot, which is used as an index directly.
void PhysicsWorld::colliderChanged(Collider& c) { impl_->colliderChecks[c.slot_].resting = false; }

}  // namespace kw
