#pragma once
// The rectangle of a user-interface element inside its parent's rectangle, as anchors,
// pivot, anchored position and size delta (units of the canvas: reference pixels when the
// canvas scales with the screen). The element's Transform carries the result: its local
// position is the pivot in the parent's rectangle, its local scale scales the element
// (tween it with engine.tweens().scale). Moving the Transform directly (a joystick placing
// its knob at a screen point) is taken over into anchoredPosition at the next layout, the
// first one included. Code sets the fields directly: the user interface notices changed
// values at the next frame and lays out again only then.
#include <cstring>
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/Tween.h"

namespace kw {

/// An axis-aligned rectangle; in screen pixels (origin bottom left, y up) or local units.
struct UiRect {
  glm::vec2 min{0};
  glm::vec2 max{0};
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  /// Edges included; a rectangle without area contains nothing.
  bool contains(glm::vec2 p) const {
    return max.x > min.x && max.y > min.y && p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  bool operator==(const UiRect&) const = default;
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f};  ///< fraction of the parent rectangle, (0, 0) bottom left
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};             ///< fraction of this rectangle the position refers to
  glm::vec2 anchoredPosition{0.0f};  ///< units, pivot relative to the anchors' reference point
  glm::vec2 sizeDelta{100.0f};       ///< units, size beyond the anchors' span

  /// Stretches over the whole parent rectangle.
  void stretch() {
    anchorMin = glm::vec2(0.0f);
    anchorMax = glm::vec2(1.0f);
    sizeDelta = glm::vec2(0.0f);
    anchoredPosition = glm::vec2(0.0f);
  }

  /// As of the last layout: own rectangle in local units, origin at the pivot.
  UiRect rect() const { return localRect_; }
  /// As of the last layout: the rectangle on screen, pixels, origin bottom left.
  UiRect screenRect() const { return screenRect_; }
  /// Screen pixels per local unit (canvas scale times the local scales on the way).
  glm::vec2 pixelScale() const { return pixelScale_; }

  Tween tweenAnchoredPosition(glm::vec2 end, float duration);
  Tween tweenSizeDelta(glm::vec2 end, float duration);

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  friend class UiLayout;
  friend class UiSystem;
  /// What the last layout read, to tell whether the next frame must lay out again.
  struct Seen {
    glm::vec2 anchorMin{0.0f}, anchorMax{0.0f}, pivot{0.0f}, anchoredPosition{0.0f}, sizeDelta{0.0f};
    uint64_t version = 0;    ///< of the Transform
    uint64_t hierarchy = 0;  ///< the Transform's hierarchy version: a new parent above
    bool active = false;
    bool operator==(const Seen&) const = default;
  };
  Seen seenNow() const;
  /// Whether nothing the last layout saw changed: values compared as bits (a NaN written
  /// once is not a change on every frame), as inline loads, this being asked of every
  /// rectangle every frame.
  bool asSeen() const {
    auto same = [](const glm::vec2& a, const glm::vec2& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return tf_->version() == seen_.version && same(anchoredPosition, seen_.anchoredPosition) &&
           same(sizeDelta, seen_.sizeDelta) && same(anchorMin, seen_.anchorMin) && same(anchorMax, seen_.anchorMax) &&
           same(pivot, seen_.pivot) && tf_->hierarchyVersion() == seen_.hierarchy &&
           gameObject().activeInHierarchy() == seen_.active;
  }
  Seen seen_;
  const Transform* tf_ = nullptr;  ///< its object's, set at awake
  UiRect localRect_;
  UiRect screenRect_;
  glm::vec2 pixelScale_{1.0f};
  glm::vec3 written_{0.0f};  ///< local position the layout last wrote
  bool hasWritten_ = false;
  int node_ = -1;  ///< index of its element in the last layout, -1: not laid out
};

}  // namespace kw
