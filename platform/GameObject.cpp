/*
 * Builds a scene object around its Transform and passes activation and component changes on to the
 * owning Scene.
 */
#include "platform/GameObject.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

namespace kw {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
  // The Transform becomes the first component; components_ owns it and transform_ merely points to
  // it.
  auto t = std::unique_ptr<Transform>(new Transform());
  t->gameObject_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

Engine& GameObject::engine() const { return scene_->engine(); }

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  // Set before the scene is told, so refreshActive sees the new flag.
  activeSelf_ = active;
  scene_->refreshActive(*this);
}

std::string GameObject::path() const {
  std::string p = name_;
  for (Transform* t = transform_->parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
  return p;
}

Component* GameObject::addComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* raw = component.get();
  raw->gameObject_ = this;
  // Stamps only a component without a type, looked up by its dynamic class. Owner, type and list
  // entry are all in place before the scene hears of it.
  if (!raw->type_) {
    const Component& ref = *raw;
    ComponentRegistry::stamp(*raw, ComponentRegistry::global().find(std::type_index(typeid(ref))));
  }
  components_.push_back(std::move(component));
  scene_->onComponentAdded(*raw);
  return raw;
}

}  // namespace kw
