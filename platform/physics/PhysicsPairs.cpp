// Trigger and contact pairs: found in Bullet's manifolds, kept while they hold, and told to
// the behaviours of both sides.
#include "platform/physics/PhysicsWorldImpl.h"

namespace kw {

void PhysicsWorld::Impl::behavioursOf(GameObject& o, std::vector<Ref<Behaviour>>& out) {
  if (!o.activeInHierarchy() || o.destroyPending()) return;
  for (auto& comp : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(comp.get()); b && b->isActiveAndEnabled()) out.emplace_back(b);
}

std::vector<Ref<Behaviour>> PhysicsWorld::Impl::listeners(Collider& c, bool bodyOnly, Rigidbody* departedOwner) const {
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

void PhysicsWorld::Impl::deliverTrigger(bool enter, const Ref<Collider>& self, const Ref<Collider>& other,
                                        const Departed* departed) {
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

void PhysicsWorld::Impl::triggerEnter(uint64_t key) {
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

void PhysicsWorld::Impl::triggerExit(const PairRec& p, const Departed* departed) {
  if (p.enteredA) deliverTrigger(false, p.a, p.b, departed);
  if (p.enteredB) deliverTrigger(false, p.b, p.a, departed);
}

std::vector<PairRec> PhysicsWorld::Impl::takePairsOf(int slot) {
  std::vector<PairRec> ended;
  auto involved = [slot](const PairRec& p) { return p.slotA == slot || p.slotB == slot; };
  triggerPairs.eraseIf(involved, [&](PairRec& p) { ended.push_back(std::move(p)); });
  contactPairs.eraseIf(involved, [](PairRec&) {});
  return ended;
}

bool PhysicsWorld::Impl::keepsPoints(PairRec& p) const {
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

void PhysicsWorld::Impl::collectPairs(std::vector<uint64_t>& newTriggers, std::vector<NewContact>& newContacts) {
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

void PhysicsWorld::Impl::walkPairs(std::vector<PairRec>& ended) {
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

void PhysicsWorld::Impl::deliverContact(const Collision& c) {
  if (quitting || !c.thisCollider || !c.collider) return;
  for (auto& ref : listeners(*c.thisCollider, true))
    if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) BehaviourAccess::collisionEnter(*b, c);
}

}  // namespace kw
