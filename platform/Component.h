#pragma once
// Base of everything attached to a scene object. The lifecycle hooks run in this order:
// awake (once, when the object first becomes active in the hierarchy), onEnable/onDisable
// (each time the component becomes active-and-enabled or stops being so), onDestroy.
#include <string>

#include "platform/Object.h"

namespace kw {

class GameObject;
class Transform;
class Engine;
struct ComponentType;

class Component : public Object {
 public:
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  /// The type's registration (name, fields), or null for unregistered types.
  const ComponentType* componentType() const { return type_; }
  /// Creation-hook order inside one batch of objects created together; lower runs first.
  int executionOrder() const { return executionOrder_; }
  void setExecutionOrder(int order) { executionOrder_ = order; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  /// Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const;
  bool awakened() const { return awakened_; }
  /// What the component costs every physics step, for the cap on what content may create.
  enum class StepCost { None, Body, Collider };
  virtual StepCost stepCost() const { return StepCost::None; }

 protected:
  Component() = default;
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  /// Transforms (and other always-on parts) cannot be switched off.
  virtual bool canDisable() const { return true; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class ComponentRegistry;
  GameObject* gameObject_ = nullptr;
  const ComponentType* type_ = nullptr;
  int executionOrder_ = 0;
  bool enabled_ = true;
  bool awakened_ = false;
  bool live_ = false;  ///< between onEnable and onDisable
  bool destroying_ = false;
};

}  // namespace kw
