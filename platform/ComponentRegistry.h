#pragma once
// Component types register once by name with their configuration fields, so that content
// files can create them and set their fields:
//
//   KW_REGISTER_COMPONENT(Map) {
//     type.field("startPos", &Map::startPos).field("grandma", &Map::grandma);
//   }
//
// Field values are read with FieldCodec<T>: plain values as JSON, Ref<T> as "@path" inside
// the file being loaded (resolved once the whole hierarchy exists), shared_ptr<Asset> as a
// resource path, glm::quat as Euler angles in degrees.
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Json.h"
#include "platform/Resources.h"

namespace kw {

/// A problem in a content file, located by file and object path.
struct ContentError {
  std::string file;
  std::string objectPath;
  std::string message;
  std::string text() const { return file + ": " + objectPath + ": " + message; }
};

/// State of one content load: where we are (for messages), what is left to resolve.
class LoadContext {
 public:
  LoadContext(Resources& resources, std::string file) : resources_(&resources), file_(std::move(file)) {}

  Resources& resources() const { return *resources_; }
  const std::string& file() const { return file_; }
  std::string objectPath;  ///< path of the object being read, for messages
  /// The object being read, when objectPath is empty: its path is worked out only for an
  /// error, since building it for every object would make deep trees quadratic.
  Ref<GameObject> object;
  std::vector<ContentError> errors;

  void error(std::string message);
  /// Runs after the whole hierarchy is built. `base` is what "@" paths start from: the
  /// root of the template being read, or null for a scene file (paths start at its roots).
  void defer(std::function<void(LoadContext&)> fn) { deferred_.push_back({std::move(fn), base, objectPath, object}); }
  /// Resolves "@path" against the current base; null with an error when nothing is there.
  GameObject* resolve(std::string_view ref);
  void runDeferred();

  GameObject* base = nullptr;
  std::vector<GameObject*> sceneRoots;  ///< objects created at the top of a scene file

 private:
  struct Deferred {
    std::function<void(LoadContext&)> fn;
    GameObject* base;
    std::string objectPath;
    Ref<GameObject> object;
  };
  Resources* resources_;
  std::string file_;
  std::vector<Deferred> deferred_;
};

template <class T, class = void>
struct FieldCodec {
  static bool read(JsonView in, T& out, LoadContext&, std::string& err) { return readJson(in, out, err); }
};

template <class U>
struct FieldCodec<Ref<U>> {
  static bool read(JsonView in, Ref<U>& out, LoadContext& ctx, std::string& err) {
    if (in.isNull()) {
      out = nullptr;
      return true;
    }
    if (!in.isString() || in.asString().rfind('@', 0) != 0) {
      err = "expected a reference \"@path\"";
      return false;
    }
    std::string path = in.asString();
    ctx.defer([&out, path](LoadContext& c) {
      GameObject* target = c.resolve(path);
      if (!target) return;
      if constexpr (std::is_same_v<U, GameObject>) {
        out = target;
      } else if constexpr (std::is_same_v<U, Transform>) {
        out = &target->transform();
      } else {
        U* comp = target->getComponent<U>();
        if (!comp) c.error("reference " + path + ": the object has no component of the field's type");
        out = comp;
      }
    });
    return true;
  }
};

template <class R>
struct FieldCodec<std::shared_ptr<R>, std::void_t<decltype(ResourceTraits<R>::extensions())>> {
  static bool read(JsonView in, std::shared_ptr<R>& out, LoadContext& ctx, std::string& err) {
    if (in.isNull()) {
      out = nullptr;
      return true;
    }
    if (!in.isString()) {
      err = "expected a resource path";
      return false;
    }
    std::string why;
    if (!Resources::validPath(in.asString(), why)) {
      err = why;
      return false;
    }
    out = ctx.resources().load<R>(in.asString());
    if (!out) {
      err = "no resource at \"" + in.asString() + "\"";
      return false;
    }
    return true;
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static bool read(JsonView in, std::vector<T>& out, LoadContext& ctx, std::string& err) {
    if (!in.isArray()) {
      err = std::string("expected an array, found ") + in.typeName();
      return false;
    }
    // Sized once: deferred reference fixups keep pointers to the elements.
    out.clear();
    out.resize(in.size());
    for (size_t i = 0; i < out.size(); ++i)
      if (!FieldCodec<T>::read(in[i], out[i], ctx, err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
    return true;
  }
};

template <>
struct FieldCodec<glm::quat> {
  static bool read(JsonView in, glm::quat& out, LoadContext& ctx, std::string& err);
};

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, JsonView, LoadContext&, std::string&)> read;
};

struct ComponentType {
  std::string name;
  int executionOrder = 0;  ///< creation-hook order within a batch; lower first
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  const FieldInfo* field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : type_(&t) {}
  template <class M, class C>
  TypeBuilder& field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    type_->fields.push_back({name, [member](Component& c, JsonView in, LoadContext& ctx, std::string& err) {
                               return FieldCodec<M>::read(in, static_cast<T&>(c).*member, ctx, err);
                             }});
    return *this;
  }
  /// A number field that content may set only within [lo, hi]; a value outside is an error
  /// and leaves the field as it was.
  template <class M, class C>
  TypeBuilder& field(const char* name, M C::*member, M lo, M hi) {
    static_assert(std::is_base_of_v<C, T> && std::is_arithmetic_v<M>);
    type_->fields.push_back({name, [member, lo, hi](Component& c, JsonView in, LoadContext& ctx, std::string& err) {
                               M v{};
                               if (!FieldCodec<M>::read(in, v, ctx, err)) return false;
                               if (!(v >= lo && v <= hi)) {
                                 err = "must be " + std::to_string(lo) + " to " + std::to_string(hi);
                                 return false;
                               }
                               static_cast<T&>(c).*member = v;
                               return true;
                             }});
    return *this;
  }
  /// A field set through the component's setter, for components that must hear of a change.
  template <class A, class C>
  TypeBuilder& property(const char* name, void (C::*setter)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    return property<std::decay_t<A>>(name, [setter](T& c, std::decay_t<A> v) { (c.*setter)(std::move(v)); });
  }
  /// The same through any function of the component and the value read.
  template <class M, class Set>
  TypeBuilder& property(const char* name, Set set) {
    type_->fields.push_back({name, [set](Component& c, JsonView in, LoadContext& ctx, std::string& err) {
                               M v{};
                               if (!FieldCodec<M>::read(in, v, ctx, err)) return false;
                               set(static_cast<T&>(c), std::move(v));
                               return true;
                             }});
    return *this;
  }
  TypeBuilder& order(int executionOrder) {
    type_->executionOrder = executionOrder;
    return *this;
  }

 private:
  ComponentType* type_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& global();
  template <class T>
  TypeBuilder<T> add(std::string name) {
    auto t = std::make_unique<ComponentType>();
    t->name = std::move(name);
    ComponentType* raw = t.get();
    raw->create = [raw]() -> std::unique_ptr<Component> {
      auto c = std::make_unique<T>();
      stamp(*c, raw);
      return c;
    };
    byName_[raw->name] = raw;
    byType_[std::type_index(typeid(T))] = raw;
    types_.push_back(std::move(t));
    return TypeBuilder<T>(*raw);
  }
  const ComponentType* find(std::string_view name) const;
  const ComponentType* find(std::type_index type) const;
  template <class T>
  const ComponentType* of() const {
    auto it = byType_.find(std::type_index(typeid(T)));
    return it == byType_.end() ? nullptr : it->second;
  }
  /// Gives a component made in code its registration (execution order, type name).
  static void stamp(Component& c, const ComponentType* type);

 private:
  std::vector<std::unique_ptr<ComponentType>> types_;
  std::unordered_map<std::string, ComponentType*> byName_;
  std::unordered_map<std::type_index, ComponentType*> byType_;
};

#define KW_REGISTER_COMPONENT_AS(Type, Name)                          \
  static void kwDescribe_##Type(::kw::TypeBuilder<Type>& type);       \
  static const bool kwRegistered_##Type = [] {                        \
    auto builder = ::kw::ComponentRegistry::global().add<Type>(Name); \
    kwDescribe_##Type(builder);                                       \
    return true;                                                      \
  }();                                                                \
  static void kwDescribe_##Type([[maybe_unused]] ::kw::TypeBuilder<Type>& type)
#define KW_REGISTER_COMPONENT(Type) KW_REGISTER_COMPONENT_AS(Type, #Type)

}  // namespace kw
