#pragma once
// The sun: light travelling along its object's +Z, plus the ambient light of the scene.
#include "platform/Component.h"
#include "platform/render/Image.h"

namespace kw {

class RenderLists;
class Scene;

class DirectionalLight final : public Component {
 public:
  Color color{1.0f, 0.97f, 0.92f, 1.0f};
  float intensity = 0.75f;                   ///< multiplies `color`
  Color ambient{0.50f, 0.53f, 0.60f, 1.0f};  ///< added to every surface
  float shadowStrength = 0.35f;              ///< 0: no shadows, 1: black shadows

  glm::vec3 direction() const;  ///< world direction the light travels

  /// The first active light of the scene, or null.
  static DirectionalLight* main(Scene& scene);
  static DirectionalLight* main(const RenderLists& lists);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderLists;
  int listIndex_ = -1;  ///< place in the engine's render list while enabled
};

}  // namespace kw
