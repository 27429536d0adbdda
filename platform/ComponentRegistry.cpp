/*
 * Holds the lookup of component types and the second phase of a content load. References are
 * queued while objects are built, then runDeferred resolves each one in the context it was queued
 * in.
 */
#include "platform/ComponentRegistry.h"

#include "platform/Log.h"
#include "platform/Transform.h"

namespace kw {

void LoadContext::error(std::string message) {
  std::string path = objectPath.empty() && object ? object->path() : objectPath;
  errors.push_back({file_, path.empty() ? "(root)" : std::move(path), std::move(message)});
}

GameObject* LoadContext::resolve(std::string_view ref) {
  std::string_view path = ref.substr(1);  // past '@'
  GameObject* found = nullptr;
  if (base) {
    if (path.empty())
      found = base;
    else if (Transform* t = base->transform().find(path))
      found = &t->gameObject();
  } else {
    // In a scene file the first segment names a root: "@House/Door" looks for "Door" under
    // "House". If roots share a name, the search goes on until one has the rest of the path.
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (GameObject* r : sceneRoots) {
      if (r->name() != first) continue;
      if (slash == std::string_view::npos)
        found = r;
      else if (Transform* t = r->transform().find(path.substr(slash + 1)))
        found = &t->gameObject();
      if (found) break;
    }
  }
  if (!found) error("reference " + std::string(ref) + " points at no object");
  return found;
}

void LoadContext::runDeferred() {
  // The list is moved out first, so a callback that defers more work can't invalidate this loop;
  // such work waits for another runDeferred.
  auto list = std::move(deferred_);
  deferred_.clear();
  GameObject* savedBase = base;
  std::string savedPath = objectPath;
  Ref<GameObject> savedObject = object;
  for (auto& d : list) {
    // resolve() starts from `base`, and error() reports objectPath or object, so all three must be
    // those of the deferring field.
    base = d.base;
    objectPath = d.objectPath;
    object = d.object;
    d.fn(*this);
  }
  base = savedBase;
  objectPath = savedPath;
  object = savedObject;
}

bool FieldCodec<glm::quat>::read(JsonView in, glm::quat& out, LoadContext&, std::string& err) {
  glm::vec3 degrees(0);
  if (!readJson(in, degrees, err)) return false;
  out = eulerDegrees(degrees);
  return true;
}

ComponentRegistry& ComponentRegistry::global() {
  // Built on first use, because registrations run during static initialisation, whose order across
  // source files isn't fixed.
  static ComponentRegistry r;
  return r;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

void ComponentRegistry::stamp(Component& c, const ComponentType* type) {
  if (!type) return;
  c.type_ = type;
  c.executionOrder_ = type->executionOrder;
}

}  // namespace kw
