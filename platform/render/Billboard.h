#pragma once
// A picture in the world that always faces the camera (bubbles over objects, icons). Its
// size follows the object's scale, so a scale tween to 0 hides it.
#include <glm/glm.hpp>
#include <memory>

#include "platform/Component.h"
#include "platform/render/Image.h"

namespace kw {

class Billboard final : public Component {
 public:
  std::shared_ptr<Sprite> sprite;  ///< null: a plain `color` rectangle
  glm::vec2 size{1.0f, 1.0f};      ///< m, before the object's scale
  Color color{1.0f};               ///< tint
  /// m, before the object's scale: drawn this much nearer the eye than the object, so a
  /// mark at the centre of a round body shows on its near surface instead of inside it.
  float towardEye = 0.0f;

  /// World size after the object's scale (x and y of its lossy scale).
  glm::vec2 worldSize() const;
  /// Where the quad's centre is drawn, seen from `eye`.
  glm::vec3 drawnCenter(const glm::vec3& eye) const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderLists;
  int listIndex_ = -1;  ///< place in the engine's render list while enabled
};

}  // namespace kw
