#include "platform/Scene.h"

#include <algorithm>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace kw {

Scene::Scene(Engine& engine) : engine_(&engine) {}

Scene::~Scene() { destroyAll(); }

GameObject* Scene::createObject(std::string name, Transform* parent) {
  auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
  GameObject* raw = obj.get();
  raw->transform_->awakened_ = true;  // nothing to wake: transforms have no hooks
  raw->poolIndex_ = objects_.size();
  objects_.push_back(std::move(obj));
  if (parent && !parent->gameObject().destroyPending_) {
    raw->transform_->parent_ = parent;
    parent->children_.push_back(raw->transform_);
  } else {
    roots_.push_back(raw);
  }
  refreshActive(*raw);
  return raw;
}

GameObject* Scene::findPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* r : roots_) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

void Scene::keepOnLoad(GameObject& object) {
  if (object.transform().parent()) object.transform().setParent(nullptr, true);
  object.keepOnLoad_ = true;
}

void Scene::unloadObjects() {
  std::vector<Ref<GameObject>> doomed;
  for (GameObject* r : roots_)
    if (!r->keepOnLoad_) doomed.emplace_back(r);
  for (auto& r : doomed)
    if (r) destroyObjectNow(*r);
}

bool Scene::computeActive(const GameObject& o) const {
  if (!o.activeSelf_ || o.held_) return false;
  const Transform* p = o.transform_->parent();
  return p ? p->gameObject().activeInHierarchy_ : true;
}

void Scene::refreshActive(GameObject& root) {
  // Most calls change nothing (every object created under a held parent at load): answered
  // here, as the walk would at the root, without a list to build.
  if ((root.destroyPending_ && tearingDown_) || computeActive(root) == root.activeInHierarchy_) return;
  refreshActive(std::vector<GameObject*>{&root});
}

void Scene::refreshActive(const std::vector<GameObject*>& roots) {
  std::vector<Ref<Component>> woken, slept;
  // Depth-first pre-order; a subtree whose root keeps its state keeps it everywhere.
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (o.destroyPending_ && tearingDown_) return;
    bool now = computeActive(o);
    if (now == o.activeInHierarchy_) return;
    o.activeInHierarchy_ = now;
    for (auto& c : o.components_) (now ? woken : slept).emplace_back(c.get());
    for (Transform* child : o.transform_->children_) self(self, child->gameObject());
  };
  for (GameObject* r : roots) walk(walk, *r);

  for (auto& ref : slept) {
    Component* c = ref.get();
    if (!c) continue;
    disableComponent(*c);
    if (auto* b = dynamic_cast<Behaviour*>(c)) ++b->activationEpoch_;
  }
  // Each execution order read once, after the disable hooks as before: the sort then compares
  // numbers, not references checked for life at each of its comparisons.
  std::vector<std::pair<int, Ref<Component>>> byOrder;
  byOrder.reserve(woken.size());
  for (const Ref<Component>& ref : woken) {
    const Component* c = ref.get();
    byOrder.emplace_back(c ? c->executionOrder() : 0, ref);
  }
  std::stable_sort(byOrder.begin(), byOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [order, ref] : byOrder) {
    Component* c = ref.get();
    // Earlier hooks of this batch may have deactivated or destroyed what follows.
    if (!c || c->destroying_ || !c->gameObject_->activeInHierarchy_) continue;
    if (!c->awakened_) {
      c->awakened_ = true;
      if (auto* b = dynamic_cast<Behaviour*>(c)) {
        b->listIndex_ = behaviours_.size();
        behaviours_.push_back(b);
        pendingStarts_.emplace_back(b);
      }
      c->awake();
    }
    if (ref && c->enabled_ && c->gameObject_->activeInHierarchy_) enableComponent(*c);
  }
}

void Scene::onComponentAdded(Component& c) {
  if (!c.gameObject_->activeInHierarchy_) return;
  Ref<Component> ref(&c);
  c.awakened_ = true;
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    b->listIndex_ = behaviours_.size();
    behaviours_.push_back(b);
    pendingStarts_.emplace_back(b);
  }
  c.awake();
  if (ref && c.enabled_ && c.gameObject_->activeInHierarchy_) enableComponent(c);
}

void Scene::enableComponent(Component& c) {
  if (c.live_ || c.destroying_) return;
  c.live_ = true;
  c.onEnable();
}

void Scene::disableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  c.onDisable();
}

void Scene::beginBatch(GameObject& holdRoot) {
  holdRoot.held_ = true;
  held_.insert(&holdRoot);
  refreshActive(holdRoot);
}

void Scene::endBatch(const std::vector<GameObject*>& holdRoots) {
  std::vector<GameObject*> live;
  for (GameObject* r : holdRoots) {
    // A destroyed root has left held_ (destroyObjectNow erases it): skip what is gone. The
    // look-up is in the set of open batches, not the whole pool, so building stays linear
    // in the object count.
    if (held_.erase(r) == 0) continue;
    r->held_ = false;
    live.push_back(r);
  }
  refreshActive(live);
}

// -- destruction -------------------------------------------------------------------------

void Scene::destroy(GameObject* o) {
  if (!o || o->destroyPending_) return;
  o->destroyPending_ = true;
  pendingObjects_.emplace_back(o);
}

void Scene::destroy(Component* c) {
  if (!c || c->destroying_) return;
  if (dynamic_cast<Transform*>(c)) {
    log::error("a Transform cannot be destroyed on its own; destroy its object", c);
    return;
  }
  pendingComponents_.emplace_back(c);
}

void Scene::destroyImmediate(GameObject* o) {
  if (o) destroyObjectNow(*o);
}

void Scene::destroyImmediate(Component* c) {
  if (!c || dynamic_cast<Transform*>(c)) return;
  destroyComponentNow(*c);
}

void Scene::flushDestroyed() {
  // Destruction hooks may ask for more destruction; keep going until nothing is left.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    auto comps = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& c : comps)
      if (c) destroyComponentNow(*c);
    auto objs = std::move(pendingObjects_);
    pendingObjects_.clear();
    for (auto& o : objs)
      if (o) destroyObjectNow(*o);
  }
}

void Scene::destroyAll() {
  tearingDown_ = true;
  while (!roots_.empty()) destroyObjectNow(*roots_.back());
  pendingObjects_.clear();
  pendingComponents_.clear();
  compactBehaviours();
  tearingDown_ = false;
}

void Scene::detachFromParent(GameObject& o) {
  Transform* t = o.transform_;
  if (t->parent_) {
    std::erase(t->parent_->children_, t);
    t->parent_ = nullptr;
  } else {
    std::erase(roots_, &o);
  }
}

void Scene::destroyComponentNow(Component& c) {
  if (c.destroying_) return;
  c.destroying_ = true;
  Ref<Component> ref(&c);
  disableComponent(c);
  if (c.awakened_ && ref) c.onDestroy();
  if (!ref) return;
  if (auto* b = dynamic_cast<Behaviour*>(&c); b && b->listIndex_ < behaviours_.size()) {
    behaviours_[b->listIndex_] = nullptr;
    ++deadBehaviours_;
    b->listIndex_ = SIZE_MAX;
  }
  auto& list = c.gameObject_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
  if (it != list.end()) list.erase(it);
}

void Scene::destroyObjectNow(GameObject& root) {
  auto collect = [](GameObject& r) {
    std::vector<Ref<GameObject>> out;
    r.visit(true, [&](const GameObject& o) {
      out.emplace_back(const_cast<GameObject*>(&o));
      return true;
    });
    return out;
  };
  std::vector<Ref<GameObject>> subtree = collect(root);
  for (auto& o : subtree) o->destroyPending_ = true;
  detachFromParent(root);

  for (auto& o : subtree) {
    if (!o) continue;
    o->activeInHierarchy_ = false;
    std::vector<Ref<Component>> comps;
    for (auto& c : o->components_) comps.emplace_back(c.get());
    for (auto& c : comps) {
      if (!c) continue;
      disableComponent(*c);
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) ++b->activationEpoch_;
    }
  }
  for (auto& o : subtree) {
    if (!o) continue;
    std::vector<Ref<Component>> comps;
    for (auto& c : o->components_) comps.emplace_back(c.get());
    for (auto& c : comps) {
      if (!c || c->destroying_) continue;
      c->destroying_ = true;
      if (c->awakened_) c->onDestroy();
    }
  }

  // Free what is still below the root (a hook may have moved a child elsewhere: it lives).
  if (!Object::alive(root.id())) return;
  subtree = collect(root);
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* o = it->get();
    if (!o) continue;
    for (auto& c : o->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->listIndex_ < behaviours_.size()) {
        behaviours_[b->listIndex_] = nullptr;
        ++deadBehaviours_;
        b->listIndex_ = SIZE_MAX;
      }
    held_.erase(o);
    size_t idx = o->poolIndex_;
    if (idx < objects_.size() && objects_[idx].get() == o) {
      std::swap(objects_[idx], objects_.back());
      objects_[idx]->poolIndex_ = idx;
      objects_.pop_back();  // frees the object and its components
    }
  }
}

// -- behaviours --------------------------------------------------------------------------

void Scene::runPendingStarts() {
  if (pendingStarts_.empty()) return;
  // start() may create objects that queue more starts; those run on the next frame. The
  // lists are members so that behaviours waiting inactive, re-queued every frame, cost no
  // allocation once the buffers have grown.
  startsRunning_.swap(pendingStarts_);
  startsKept_.clear();
  for (auto& ref : startsRunning_) {
    Behaviour* b = ref.get();
    if (!b || b->started_ || b->destroying_) continue;
    if (!b->isActiveAndEnabled()) {
      startsKept_.push_back(ref);
      continue;
    }
    b->started_ = true;
    b->start();
  }
  startsRunning_.clear();
  startsKept_.insert(startsKept_.end(), pendingStarts_.begin(), pendingStarts_.end());
  pendingStarts_.swap(startsKept_);
  startsKept_.clear();
}

void Scene::compactBehaviours() {
  if (deadBehaviours_ == 0) return;  // the common frame: nothing was destroyed
  deadBehaviours_ = 0;
  size_t w = 0;
  for (size_t r = 0; r < behaviours_.size(); ++r) {
    if (!behaviours_[r]) continue;
    behaviours_[w] = behaviours_[r];
    behaviours_[w]->listIndex_ = w;
    ++w;
  }
  behaviours_.resize(w);
}

// Walks up to the common ancestor instead of building keys, so it allocates nothing.
bool comesBefore(const GameObject& a, const GameObject& b) {
  auto depth = [](const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
  };
  const Transform* ta = &a.transform();
  const Transform* tb = &b.transform();
  const int depthA = depth(ta), depthB = depth(tb);
  for (int d = depthA; d > depthB; --d) ta = ta->parent();
  for (int d = depthB; d > depthA; --d) tb = tb->parent();
  if (ta == tb) return depthA < depthB;  // one holds the other: the parent comes first
  while (ta->parent() != tb->parent()) {
    ta = ta->parent();
    tb = tb->parent();
  }
  if (ta->parent()) return ta->siblingIndex() < tb->siblingIndex();
  const auto& roots = a.scene().roots();
  return std::find(roots.begin(), roots.end(), &ta->gameObject()) <
         std::find(roots.begin(), roots.end(), &tb->gameObject());
}

}  // namespace kw
