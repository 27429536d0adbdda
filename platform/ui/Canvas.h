#pragma once
// The root of a screen-space user interface, drawn over the 3D scene. The canvas covers
// the whole screen; its units are reference pixels scaled to the screen: the scale blends
// between matching the reference width (0) and height (1) on a logarithmic scale. The
// default matches the height, as the game's own screen scale and the joystick do, so a
// layout keeps its vertical proportions on every portrait screen.
#include <cstdint>
#include <glm/glm.hpp>

#include "platform/Component.h"

namespace kw {

class Canvas : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1248.0f, 2688.0f};  ///< px
  float matchWidthOrHeight = 1.0f;                  ///< 0: match width .. 1: match height
  float scaleFactor = 1.0f;                         ///< px per unit with ConstantPixelSize
  int sortingOrder = 0;                             ///< higher canvases draw later, on top

  /// Pixels per canvas unit on a screen of `screen` pixels.
  float scaleFor(glm::vec2 screen) const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class UiSystem;
  /// The fields as of the last layout, to tell whether the next frame must lay out again.
  struct Seen {
    ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
    glm::vec2 referenceResolution{0.0f};
    float matchWidthOrHeight = 0, scaleFactor = 0;
    int sortingOrder = 0;
    uint64_t version = 0;  ///< of the Transform
    bool operator==(const Seen&) const = default;
  };
  Seen seenNow() const;
  Seen seen_;
};

}  // namespace kw
