#pragma once
// Child-object helper of the SDK: a new object at the world origin, attached under a parent
// without moving, carrying one component. Named `n`, or after the component's type.
#include <string>
#include <typeinfo>

#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/Transform.h"

namespace Quorvel::ZezoDuvuz {

class QvSceneObjectExtensions {
 public:
  /// An empty child object named `n`.
  static kw::GameObject* AddSceneObject(kw::GameObject& parent, const std::string& n) {
    kw::GameObject* o = parent.scene().createObject(n);
    o->transform().setParent(&parent.transform(), true);
    return o;
  }

  template <class T>
  static T* AddSceneObject(kw::GameObject& parent, const std::string& n = "") {
    return AddSceneObject(parent, n.empty() ? ShortTypeName(typeid(T).name()) : n)->template addComponent<T>();
  }

  /// "Quorvel::ZezoDuvuz::SoundResourcesManager" -> "SoundResourcesManager", from a mangled name.
  static std::string ShortTypeName(const char* mangled);
};

}  // namespace Quorvel::ZezoDuvuz
