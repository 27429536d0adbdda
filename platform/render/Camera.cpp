/*
 * Turns the camera's pose and lens settings into OpenGL matrices, projects world points to pixels
 * with them, and picks the main camera from those in the engine's render lists. Enabling and
 * disabling keep that list current, so a disabled camera is never picked.
 */
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/render/RenderLists.h"

namespace kw {

glm::mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  // The object's scale is left out, so a scaled parent cannot stretch the view.
  glm::mat4 world = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
  // The inverse comes first, then the mirror: a point 5 m ahead is at z = 5, then at -5.
  return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
  const float nearC = std::max(nearClip, 0.001f);
  // The far plane stays at least twice the near one: near 0.3 with far 0.1 gives 0.6.
  return glm::perspective(glm::radians(fieldOfView), aspect > 0 ? aspect : 1.0f, nearC, std::max(farClip, nearC * 2));
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world, const Screen& screen) const {
  const float aspect = screen.height > 0 ? float(screen.width) / float(screen.height) : 1.0f;
  glm::vec4 eye = viewMatrix() * glm::vec4(world, 1);
  glm::vec4 clip = projectionMatrix(aspect) * eye;
  const float depth = -eye.z;
  // Here w equals the depth, so a point level with the camera would divide by zero.
  if (std::abs(clip.w) < 1e-6f) return {0, 0, depth};
  glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return {(ndc.x * 0.5f + 0.5f) * screen.width, (ndc.y * 0.5f + 0.5f) * screen.height, depth};
}

Camera* Camera::main(Scene& scene) { return main(RenderLists::of(scene.engine())); }

Camera* Camera::main(const RenderLists& lists) {
  // The first in scene order among the (few) enabled cameras, a tagged one before others.
  Camera* best = nullptr;
  bool bestTagged = false;
  for (Camera* c : lists.cameras()) {
    const bool tagged = c->gameObject().compareTag("MainCamera");
    // The list's own order does not matter: a tag wins first, then the earlier place in the scene.
    if (!best || (tagged && !bestTagged) ||
        (tagged == bestTagged && comesBefore(c->gameObject(), best->gameObject()))) {
      best = c;
      bestTagged = tagged;
    }
  }
  return best;
}

void Camera::onEnable() { RenderLists::of(engine()).add(*this); }
void Camera::onDisable() { RenderLists::of(engine()).remove(*this); }

KW_REGISTER_COMPONENT(Camera) {
  type.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClip", &Camera::nearClip)
      .field("farClip", &Camera::farClip)
      .field("clearColor", &Camera::clearColor);
}

}  // namespace kw
