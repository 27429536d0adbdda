#pragma once
// A perspective camera looking along its object's +Z. Its matrices are for OpenGL: the
// view matrix mirrors Z, since the world is left-handed and OpenGL's eye space is not.
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/render/Image.h"

namespace kw {

class RenderLists;
class Scene;
struct Screen;

class Camera final : public Component {
 public:
  float fieldOfView = 60.0f;  ///< degrees, vertical
  float nearClip = 0.3f;      ///< m
  float farClip = 500.0f;     ///< m
  Color clearColor{0.62f, 0.80f, 0.93f, 1.0f};

  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix(float aspect) const;
  /// Screen pixels (origin bottom left) and distance along the view (m) of a world point;
  /// z < 0 when the point is behind the camera.
  glm::vec3 worldToScreenPoint(const glm::vec3& world, const Screen& screen) const;

  /// The camera the renderer uses: the first active one tagged "MainCamera", else the
  /// first active one; null when there is none.
  static Camera* main(Scene& scene);
  static Camera* main(const RenderLists& lists);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderLists;
  int listIndex_ = -1;  ///< place in the engine's render list while enabled
};

}  // namespace kw
