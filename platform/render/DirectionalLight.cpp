#include "platform/render/DirectionalLight.h"

#include "platform/ComponentRegistry.h"
#include "platform/Scene.h"

namespace kw {

glm::vec3 DirectionalLight::direction() const { return transform().forward(); }

DirectionalLight* DirectionalLight::main(Scene& scene) {
  for (GameObject* root : scene.roots())
    for (DirectionalLight* l : root->getComponentsInChildren<DirectionalLight>())
      if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

KW_REGISTER_COMPONENT(DirectionalLight) {
  type.field("color", &DirectionalLight::color)
      .field("intensity", &DirectionalLight::intensity)
      .field("ambient", &DirectionalLight::ambient)
      .field("shadowStrength", &DirectionalLight::shadowStrength);
}

}  // namespace kw
