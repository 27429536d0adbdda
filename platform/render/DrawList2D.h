#pragma once
// What the user interface asks the renderer to draw each frame, on top of the 3D scene:
// textured, tinted quads in screen pixels (origin bottom left, y up), in drawing order.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/render/Image.h"

namespace kw {

struct UiQuad {
  glm::vec2 min{0};       ///< px, bottom-left corner
  glm::vec2 max{0};       ///< px, top-right corner
  glm::vec2 uvMin{0, 0};  ///< texture coordinates of `min` (v = 0 is the image's top row)
  glm::vec2 uvMax{1, 1};
  Color color{1};                          ///< multiplies the texture
  std::shared_ptr<const ImageData> image;  ///< null: plain colour
};

/// Filled by the UI system during the frame, drawn by the renderer, cleared after.
struct DrawList2D {
  std::vector<UiQuad> quads;
  void clear() { quads.clear(); }
};

}  // namespace kw
