/*
 * Gives the direction of a light and picks the scene's main one from the engine's render lists,
 * which hold a light only between its enabling and disabling.
 */
#include "platform/render/DirectionalLight.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/render/RenderLists.h"

namespace kw {

glm::vec3 DirectionalLight::direction() const { return transform().forward(); }

DirectionalLight* DirectionalLight::main(Scene& scene) { return main(RenderLists::of(scene.engine())); }

DirectionalLight* DirectionalLight::main(const RenderLists& lists) {
  DirectionalLight* first = nullptr;
  // The whole list is walked because its order need not be the scene's; the light whose object
  // comes before the others wins, and an empty list leaves null.
  for (DirectionalLight* l : lists.lights())
    if (!first || comesBefore(l->gameObject(), first->gameObject())) first = l;
  return first;
}

void DirectionalLight::onEnable() { RenderLists::of(engine()).add(*this); }
void DirectionalLight::onDisable() { RenderLists::of(engine()).remove(*this); }

KW_REGISTER_COMPONENT(DirectionalLight) {
  type.field("color", &DirectionalLight::color)
      .field("intensity", &DirectionalLight::intensity)
      .field("ambient", &DirectionalLight::ambient)
      .field("shadowStrength", &DirectionalLight::shadowStrength);
}

}  // namespace kw
