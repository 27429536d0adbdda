/*
 * Draws one quad over the element's rectangle, textured when the sprite has a picture with pixels
 * and in plain colour otherwise. drawnChanged() compares the sprite by address with the one
 * rememberDrawn() noted, so a change inside the same sprite does not show there.
 */
#include "platform/ui/Image.h"

#include "platform/ComponentRegistry.h"

namespace kw {

void Image::populate(DrawList2D& list, const GraphicPlacement& at) const {
  UiQuad q;
  q.min = at.screenRect.min;
  q.max = at.screenRect.max;
  q.color = color * at.tint;
  if (sprite && sprite->image && sprite->image->width > 0 && sprite->image->height > 0) {
    q.image = sprite->image;
    // The picture's first row is its top: the bottom-left corner shows v = 1.
    q.uvMin = {0.0f, 1.0f};
    q.uvMax = {1.0f, 0.0f};
    if (preserveAspect) {
      const glm::vec2 size = at.screenRect.size();
      const float aspect = static_cast<float>(sprite->image->width) / static_cast<float>(sprite->image->height);
      glm::vec2 fit = size;
      // A rectangle wider than the picture is limited by its height, a narrower one by its width:
      // a square picture in 200 x 100 is drawn 100 x 100, centred.
      if (size.x / size.y > aspect)
        fit.x = size.y * aspect;
      else
        fit.y = size.x / aspect;
      const glm::vec2 c = at.screenRect.center();
      q.min = c - fit * 0.5f;
      q.max = c + fit * 0.5f;
    }
  }
  list.quads.push_back(std::move(q));
}

bool Image::drawnChanged() const { return seenSprite_ != sprite.get() || seenAspect_ != preserveAspect; }

void Image::rememberDrawn() {
  seenSprite_ = sprite.get();
  seenAspect_ = preserveAspect;
}

KW_REGISTER_COMPONENT(Image) {
  type.field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("raycastTarget", &Image::raycastTarget)
      .field("preserveAspect", &Image::preserveAspect);
}

}  // namespace kw
