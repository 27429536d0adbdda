#pragma once
// A texture made in code (or a PNG from content) filling the element's rectangle.
#include <memory>

#include "platform/render/Image.h"
#include "platform/ui/Graphic.h"

namespace kw {

class RawImage : public Graphic {
 public:
  std::shared_ptr<ImageData> texture;  ///< null: plain colour
  /// Part of the texture shown, x, y, width, height in 0..1 with y up from the bottom row.
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

  void populate(DrawList2D& list, const GraphicPlacement& at) const override;

 protected:
  bool drawnChanged() const override;
  void rememberDrawn() override;

 private:
  const ImageData* seenTexture_{};
  glm::vec4 seenUvRect_{};
};

/// Content names a raw image's texture by the path of a PNG, like a sprite.
template <>
struct FieldCodec<std::shared_ptr<ImageData>> {
  static bool read(JsonView in, std::shared_ptr<ImageData>& out, LoadContext& ctx, std::string& err) {
    std::shared_ptr<Sprite> sprite;
    if (!FieldCodec<std::shared_ptr<Sprite>>::read(in, sprite, ctx, err)) return false;
    out = sprite ? sprite->image : nullptr;
    return true;
  }
};

}  // namespace kw
