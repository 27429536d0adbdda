#pragma once
// Something a canvas draws in its element's rectangle: image, raw image, text. `color`
// tints it; the Selectable that names it as its target graphic multiplies in its state
// tint at drawing time (so code setting `color` and the dimmed look do not fight).
// `raycastTarget` makes it catch the finger: it then blocks buttons drawn below it.
// Code sets the fields directly; the user interface compares them with what it last drew
// and rebuilds its draw list only when one changed.
#include "platform/Component.h"
#include "platform/render/DrawList2D.h"
#include "platform/ui/ColorField.h"
#include "platform/ui/RectTransform.h"

namespace kw {

/// Where and how a graphic is drawn this frame.
struct GraphicPlacement {
  UiRect screenRect;           ///< px
  glm::vec2 pixelScale{1.0f};  ///< px per local unit
  Color tint{1.0f};            ///< from the owning selectable (white without one)
};

class Graphic : public Component {
 public:
  Color color{1.0f};
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  /// Appends this graphic's quads.
  virtual void populate(DrawList2D& list, const GraphicPlacement& at) const = 0;

 protected:
  void onEnable() override;
  void onDisable() override;
  /// Whether what the subclass draws (text, picture) differs from when rememberDrawn() ran.
  virtual bool drawnChanged() const { return false; }
  virtual void rememberDrawn() {}

 private:
  friend class UiSystem;
  Color seenColor_{0.0f};
  bool seenRaycastTarget_ = false;
  Color drawTint_{1.0f};         ///< this frame's state tint, set while the list is built
  bool hiddenByToggle_ = false;  ///< a check mark of a toggle that is off
  int node_ = -1;                ///< index of its element in the last layout, -1: not drawn
};

}  // namespace kw
