/*
 * Draws one quad with the chosen part of a texture, or a plain coloured one without a texture.
 * Changes are found by the texture's address and uvRect, not by its pixels.
 */
#include "platform/ui/RawImage.h"

#include "platform/ComponentRegistry.h"

namespace kw {

void RawImage::populate(DrawList2D& list, const GraphicPlacement& at) const {
  UiQuad q;
  q.min = at.screenRect.min;
  q.max = at.screenRect.max;
  q.color = color * at.tint;
  q.image = texture;
  // uvRect counts rows from the bottom; the draw list counts them from the top.
  q.uvMin = {uvRect.x, 1.0f - uvRect.y};
  // The full rectangle (0, 0, 1, 1) gives uvMin (0, 1) and uvMax (1, 0).
  q.uvMax = {uvRect.x + uvRect.z, 1.0f - (uvRect.y + uvRect.w)};
  list.quads.push_back(std::move(q));
}

bool RawImage::drawnChanged() const { return seenTexture_ != texture.get() || seenUvRect_ != uvRect; }

void RawImage::rememberDrawn() {
  seenTexture_ = texture.get();
  seenUvRect_ = uvRect;
}

KW_REGISTER_COMPONENT(RawImage) {
  type.field("texture", &RawImage::texture)
      .field("color", &RawImage::color)
      .field("raycastTarget", &RawImage::raycastTarget)
      .field("uvRect", &RawImage::uvRect);
}

}  // namespace kw
