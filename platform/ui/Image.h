#pragma once
// A sprite, or a plain colour when there is none, filling the element's rectangle.
#include <memory>

#include "platform/render/Image.h"
#include "platform/ui/Graphic.h"

namespace kw {

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;  ///< null: plain colour
  bool preserveAspect = false;     ///< fit the sprite inside the rectangle, centred

  void populate(DrawList2D& list, const GraphicPlacement& at) const override;

 protected:
  bool drawnChanged() const override;
  void rememberDrawn() override;

 private:
  const Sprite* seenSprite_{};
  bool seenAspect_{};
};

}  // namespace kw
