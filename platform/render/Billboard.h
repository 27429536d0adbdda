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

  /// World size after the object's scale (x and y of its lossy scale).
  glm::vec2 worldSize() const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderLists;
  int listIndex_ = -1;  ///< place in the engine's render list while enabled
};

}  // namespace kw
