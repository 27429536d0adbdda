/*
 * Builds live scene objects from JSON templates and scene files. A Builder walks the JSON tree,
 * creating an object and then filling it from its keys; a node that names another template is
 * built by a nested Builder with its own LoadContext but the same Budget. References between
 * objects are deferred until the tree stands, then resolved, and only then is the batch closed so
 * that the creation hooks run. Problems are collected, logged and returned, while the rest of the
 * content is still built within the limits.
 */
#include "platform/Content.h"

#include <atomic>
#include <utility>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/StopSignal.h"

namespace kw {

std::shared_ptr<Template> ResourceTraits<Template>::load(const std::filesystem::path& file, std::string_view path,
                                                         Resources& store, std::string& error) {
  auto text = ResourceTraits<TextAsset>::load(file, path, store, error);
  if (!text) return nullptr;
  auto t = std::make_shared<Template>();
  t->path = std::string(path);
  t->doc = JsonDocument::parse(text->text);
  if (!t->doc.ok()) {
    error = "not valid JSON: " + t->doc.error();
    return nullptr;
  }
  return t;
}

namespace {

constexpr int kMaxNesting = 32;  // templates inside templates; deeper means a cycle

// What one instantiation may build. A template that includes itself twice doubles at every
// level of nesting; the cap turns that into an error instead of gigabytes and minutes.
struct Budget {
  size_t created = 0;
  // Once set, mayCreate refuses everything and the loops over children and scene roots end.
  bool exhausted = false;
  // Each limit is reported once: a tree cut at its depth would otherwise log every leaf.
  bool toldDepth = false;
  bool toldNesting = false;
  // Bodies and colliders cost every physics step, far below the object cap.
  size_t bodies = 0, colliders = 0;
  bool toldBodies = false, toldColliders = false;
  std::string file;  ///< the file being instantiated, for the message
};

class Builder {
 public:
  Builder(Scene& scene, Resources& res, LoadContext& ctx, Budget& budget, int nesting, int depth)
      : scene_(scene), res_(res), ctx_(ctx), budget_(budget), nesting_(nesting), depth_(depth) {}

  /// Builds `node` under `parent`; the new object is held (no hooks) until the caller
  /// closes the batch.
  GameObject* buildRoot(JsonView node, Transform* parent, bool asTemplate) {
    GameObject* obj = create(node, parent, depth_);
    if (!obj) return nullptr;
    scene_.beginBatch(*obj);
    // Must be set before `fill`, because `defer` stores the current base with each callback. For a
    // scene file it stays null.
    if (asTemplate) ctx_.base = obj;  // "@" paths start at a template's root
    fill(*obj, node, depth_);
    return obj;
  }

 private:
  // Null (with an error) once the budget, the depth or the patience of the user runs out.
  bool mayCreate(int depth) {
    if (budget_.exhausted) return false;
    // A stop request marks the budget as exhausted, so the recursion unwinds quickly and the
    // message appears once.
    if (stopRequested()) {
      budget_.exhausted = true;
      ctx_.error("loading stopped by a signal");
      return false;
    }
    if (budget_.created >= kMaxInstantiatedObjects) {
      budget_.exhausted = true;
      ctx_.error("instantiating \"" + budget_.file + "\" would create more than " +
                 std::to_string(kMaxInstantiatedObjects) +
                 " objects (a template included in itself?); the rest is left out");
      return false;
    }
    // Depth 0 is an object without a parent, so depths 0 to kMaxObjectDepth - 1 are allowed. Only
    // this branch ends; shallower siblings are still built.
    if (depth >= kMaxObjectDepth) {
      if (std::exchange(budget_.toldDepth, true)) return false;
      ctx_.error("objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels; the rest is left out");
      return false;
    }
    ++budget_.created;
    return true;
  }

  GameObject* create(JsonView node, Transform* parent, int depth) {
    if (!node.isObject()) {
      ctx_.error(std::string("an object must be a JSON object, found ") + node.typeName());
      return nullptr;
    }
    if (!mayCreate(depth)) return nullptr;
    if (node.has("template")) return createFromTemplate(node, parent, depth);
    std::string name = node.get("name").asString("GameObject");
    return scene_.createObject(name, parent);
  }

  // Builds the template's root in place of `node`. When the template can't be loaded, a plain
  // object with the node's name stands in, so the children and components that the caller then
  // fills in still have an object to go to.
  GameObject* createFromTemplate(JsonView node, Transform* parent, int depth) {
    std::string path = node.get("template").asString();
    std::string why;
    std::shared_ptr<Template> tmpl;
    if (!Resources::validPath(path, why))
      ctx_.error(why);
    else if (nesting_ >= kMaxNesting) {
      if (!std::exchange(budget_.toldNesting, true))
        ctx_.error("templates nested too deep (a template includes itself?)");
    } else if (!(tmpl = res_.load<Template>(path)))
      ctx_.error("no template at \"" + path + "\"");
    if (!tmpl) return scene_.createObject(node.get("name").asString("GameObject"), parent);

    // A context of its own makes "@" paths in the template start at the template's root and labels
    // its errors with the template's file.
    LoadContext inner(res_, tmpl->path);
    // Nesting grows by one but depth doesn't, since the template's root takes the place of the
    // node itself rather than a level below it.
    Builder nested(scene_, res_, inner, budget_, nesting_ + 1, depth);
    GameObject* obj = nested.buildRoot(tmpl->doc.root(), parent, true);
    if (obj) {
      inner.base = obj;
      // The template's references are resolved before the caller's `fill` applies the node's own
      // keys, so they don't see children or components that the node adds.
      inner.runDeferred();
      scene_.endBatch({obj});  // still inactive: its parent is held by our batch
    }
    for (auto& e : inner.errors) ctx_.errors.push_back(e);
    if (obj && node.has("name")) obj->setName(node.get("name").asString(obj->name()));
    return obj ? obj : scene_.createObject(node.get("name").asString("GameObject"), parent);
  }

  // Applies the keys in file order, recursing into children. The path and object used for messages
  // are saved and restored around it; otherwise an error after a child list would name the last
  // child.
  void fill(GameObject& obj, JsonView node, int depth) {
    std::string savedPath = std::exchange(ctx_.objectPath, {});
    Ref<GameObject> savedObject = std::exchange(ctx_.object, &obj);
    for (size_t m = 0, n = node.isObject() ? node.size() : 0; m < n; ++m) {
      const std::string_view key = node.keyAt(m);
      const JsonView v = node.valueAt(m);
      std::string err;
      if (key == "name" || key == "template") continue;
      if (key == "active") {
        bool on = true;
        if (readJson(v, on, err)) obj.setActive(on);
      } else if (key == "tag") {
        std::string tag;
        if (readJson(v, tag, err)) obj.setTag(tag);
      } else if (key == "layer") {
        int layer = 0;
        if (readJson(v, layer, err)) {
          if (layer < 0 || layer > 31)
            err = "layer must be 0 to 31";
          else
            obj.setLayer(layer);
        }
      } else if (key == "position") {
        glm::vec3 p(0);
        if (readJson(v, p, err)) obj.transform().setLocalPosition(p);
      } else if (key == "rotation") {
        glm::vec3 e(0);
        if (readJson(v, e, err)) obj.transform().setLocalEulerAngles(e);
      } else if (key == "scale") {
        glm::vec3 s(1);
        float uniform = 1;
        bool ok = v.isNumber() ? readJson(v, uniform, err) : readJson(v, s, err);
        if (ok) obj.transform().setLocalScale(v.isNumber() ? glm::vec3(uniform) : s);
      } else if (key == "keep") {
        bool keep = false;
        if (readJson(v, keep, err) && keep) obj.scene().keepOnLoad(obj);
      } else if (key == "components") {
        if (!v.isArray())
          err = "components must be an array";
        else
          for (size_t i = 0; i < v.size(); ++i) addComponent(obj, v[i], node.has("template"));
      } else if (key == "children") {
        if (!v.isArray())
          err = "children must be an array";
        else
          for (size_t i = 0; i < v.size() && !budget_.exhausted; ++i) {
            // A child is filled with its whole subtree before the next sibling is created;
            // references to later siblings work because they are deferred.
            JsonView child = v[i];
            GameObject* c = create(child, &obj.transform(), depth + 1);
            if (c) fill(*c, child, depth + 1);
          }
      } else {
        err = "unknown key \"" + std::string(key) + "\"";
      }
      // The error costs only this key; the loop goes on with the next.
      if (!err.empty()) ctx_.error(std::string(key) + ": " + err);
    }
    ctx_.objectPath = std::move(savedPath);
    ctx_.object = savedObject;
  }

  // False (with one error per instantiation) once the bodies or colliders reach their cap.
  bool withinStepBudget(const Component& c, const std::string& typeName) {
    // Counts only what is accepted. With a cap of 3, components one to three pass and the fourth
    // is refused, with a message the first time; `exhausted` stays as it was, so objects and other
    // components still get built.
    auto within = [&](size_t& count, size_t cap, bool& told, const char* what) {
      if (count < cap) {
        ++count;
        return true;
      }
      if (!std::exchange(told, true))
        ctx_.error("instantiating \"" + budget_.file + "\" would create more than " + std::to_string(cap) + " " + what +
                   " (each costs every physics step); this " + typeName + " and the rest are left out");
      return false;
    };
    switch (c.stepCost()) {
      case Component::StepCost::Body:
        return within(budget_.bodies, kMaxRigidbodies, budget_.toldBodies, "rigid bodies");
      case Component::StepCost::Collider:
        return within(budget_.colliders, kMaxColliders, budget_.toldColliders, "colliders");
      case Component::StepCost::None:
        break;
    }
    return true;
  }

  /// On a template's instance (`overrides`), a type the template root already carries sets
  /// that component's fields instead of adding a second one, so a level can tune a part.
  void addComponent(GameObject& obj, JsonView node, bool overrides) {
    std::string typeName = node.get("type").asString();
    if (typeName.empty()) {
      ctx_.error("a component needs a \"type\"");
      return;
    }
    const ComponentType* type = ComponentRegistry::global().find(typeName);
    if (!type) {
      ctx_.error("unknown component type \"" + typeName + "\"");
      return;
    }
    Component* c = nullptr;
    // The first match in the object's list is reused, including one added by an earlier entry of
    // this same node, so on an instance two entries of one type set the same component.
    if (overrides)
      for (auto& existing : obj.components())
        if (existing->componentType() == type) {
          c = existing.get();
          break;
        }
    if (!c) {
      // The cost is known only from an instance, so one is made first; if it is refused, the
      // unique_ptr destroys it without its ever being attached.
      std::unique_ptr<Component> owned = type->create();
      if (!withinStepBudget(*owned, typeName)) return;
      c = owned.get();
      obj.addComponent(std::move(owned));
    }
    for (size_t m = 0, n = node.isObject() ? node.size() : 0; m < n; ++m) {
      const std::string_view key = node.keyAt(m);
      const JsonView v = node.valueAt(m);
      if (key == "type") continue;
      std::string err;
      // The built-in keys are tested first, so a registered field called "type", "enabled" or
      // "order" can't be set from content.
      if (key == "enabled") {
        bool on = true;
        if (readJson(v, on, err)) c->setEnabled(on);
      } else if (key == "order") {
        int order = 0;
        if (readJson(v, order, err)) c->setExecutionOrder(order);
      } else if (const FieldInfo* f = type->field(key)) {
        // A Ref field isn't pointed at its target yet: its codec keeps a reference to the field
        // until runDeferred, so the component must stay alive and in place until then.
        f->read(*c, v, ctx_, err);
      } else {
        err = "no such field";
      }
      if (!err.empty()) ctx_.error(typeName + "." + std::string(key) + ": " + err);
    }
  }

  Scene& scene_;
  Resources& res_;
  LoadContext& ctx_;
  Budget& budget_;
  int nesting_;  // templates around this one
  int depth_;    // parents above the root being built
};

std::atomic<size_t> g_reported{0};

// Call it once per outermost load, on the merged list; calling it for nested templates too would
// log and count their errors twice.
void report(const std::vector<ContentError>& errors) {
  g_reported += errors.size();
  for (const ContentError& e : errors) log::error("content: " + e.text());
}

}  // namespace

size_t contentErrorsReported() { return g_reported; }

namespace {

// Counts `parent` and its ancestors: null gives 0, a parent with two ancestors gives 3. Starting
// the Builder there applies the depth limit to the whole scene tree, not just to the copy.
int parentDepth(Transform* parent) {
  int depth = 0;
  for (Transform* t = parent; t; t = t->parent()) ++depth;
  return depth;
}

// Builds the copy, lets `place` position its root while it is still held (so the creation
// hooks already see the final placement), resolves its references, then wakes it.
template <class Place>
InstantiateResult build(Scene& scene, Resources& resources, const Template& tmpl, Transform* parent, Place place) {
  InstantiateResult result;
  LoadContext ctx(resources, tmpl.path);
  Budget budget{.file = tmpl.path};
  Builder builder(scene, resources, ctx, budget, 0, parentDepth(parent));
  GameObject* root = builder.buildRoot(tmpl.doc.root(), parent, true);
  if (root) {
    place(*root);
    ctx.base = root;
    ctx.runDeferred();
    result.root = root;
    result.roots.push_back(root);
  }
  // Must come before the move below, which takes the list out of `ctx`.
  report(ctx.errors);
  result.errors = std::move(ctx.errors);
  if (root) scene.endBatch({root});
  return result;
}

}  // namespace

InstantiateResult instantiate(Scene& scene, Resources& resources, const Template& tmpl, Transform* parent) {
  return build(scene, resources, tmpl, parent, [](GameObject&) {});
}

InstantiateResult instantiate(Scene& scene, Resources& resources, const Template& tmpl, const glm::vec3& position,
                              const glm::quat& rotation, Transform* parent) {
  // These replace the position and rotation set by the template's root; its scale stays.
  return build(scene, resources, tmpl, parent, [&](GameObject& root) {
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
  });
}

// All roots of the file share one context and one budget and are released together, so "@" paths
// can point from one root to another and the object limit covers the whole file.
InstantiateResult loadScene(Scene& scene, Resources& resources, std::string_view path) {
  InstantiateResult result;
  auto tmpl = resources.load<Template>(path);
  if (!tmpl) {
    result.errors.push_back({std::string(path), "", "no scene file"});
    report(result.errors);
    return result;
  }
  LoadContext ctx(resources, tmpl->path);
  JsonView objects = tmpl->doc.root().get("objects");
  if (!objects.isArray()) {
    ctx.error("a scene file holds {\"objects\": [ ... ]}");
  } else {
    Budget budget{.file = tmpl->path};
    Builder builder(scene, resources, ctx, budget, 0, 0);
    for (size_t i = 0; i < objects.size() && !budget.exhausted; ++i)
      if (GameObject* r = builder.buildRoot(objects[i], nullptr, false)) ctx.sceneRoots.push_back(r);
    ctx.base = nullptr;
    ctx.runDeferred();
  }
  result.roots = ctx.sceneRoots;
  result.root = result.roots.empty() ? nullptr : result.roots.front();
  report(ctx.errors);
  result.errors = std::move(ctx.errors);
  // Also reached with no roots, when "objects" isn't an array; the result then holds only errors.
  scene.endBatch(result.roots);
  return result;
}

}  // namespace kw
