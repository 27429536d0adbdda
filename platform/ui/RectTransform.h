#pragma once
// The rectangle of a user-interface element inside its parent's rectangle, as anchors,
// pivot, anchored position and size delta (units of the canvas: reference pixels when the
// canvas scales with the screen). The element's Transform carries the result: its local
// position is the pivot in the parent's rectangle, its local scale scales the element
// (tween it with engine.tweens().scale). Moving the Transform directly (a joystick placing
// its knob at a screen point) is taken over into anchoredPosition at the next layout, the
// first one included. The setters tell the user interface, and so does the Transform when
// it moves: the next frame places this element's subtree again, and nothing else.
#include <glm/glm.hpp>

#include "platform/Component.h"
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

class UiSystem;

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin() const { return anchorMin_; }  ///< fraction of the parent rectangle, (0, 0) bottom left
  glm::vec2 anchorMax() const { return anchorMax_; }
  glm::vec2 pivot() const { return pivot_; }  ///< fraction of this rectangle the position refers to
  glm::vec2 anchoredPosition() const { return anchoredPosition_; }  ///< units, pivot relative to the anchors' point
  glm::vec2 sizeDelta() const { return sizeDelta_; }                ///< units, size beyond the anchors' span
  void setAnchorMin(glm::vec2 v) { set(anchorMin_, v); }
  void setAnchorMax(glm::vec2 v) { set(anchorMax_, v); }
  void setAnchors(glm::vec2 min, glm::vec2 max) {
    setAnchorMin(min);
    setAnchorMax(max);
  }
  void setPivot(glm::vec2 v) { set(pivot_, v); }
  void setAnchoredPosition(glm::vec2 v) { set(anchoredPosition_, v); }
  void setSizeDelta(glm::vec2 v) { set(sizeDelta_, v); }

  /// Stretches over the whole parent rectangle.
  void stretch() {
    setAnchors(glm::vec2(0.0f), glm::vec2(1.0f));
    setSizeDelta(glm::vec2(0.0f));
    setAnchoredPosition(glm::vec2(0.0f));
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
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class UiLayout;
  friend class UiSystem;
  friend struct RectTransformFields;
  void set(glm::vec2& field, glm::vec2 v) {
    if (field == v) return;
    field = v;
    changed();
  }
  /// Queues this element for the next frame's layout (once until it is laid out).
  void changed();
  /// Told when its Transform moves, directly or through a parent, or is reparented or
  /// reordered; armed again whenever the element is laid out.
  struct Watch : TransformObserver {
    RectTransform* owner = nullptr;
    void transformChanged() override { owner->changed(); }
  };

  glm::vec2 anchorMin_{0.5f};
  glm::vec2 anchorMax_{0.5f};
  glm::vec2 pivot_{0.5f};
  glm::vec2 anchoredPosition_{0.0f};
  glm::vec2 sizeDelta_{100.0f};
  UiRect localRect_;
  UiRect screenRect_;
  glm::vec2 pixelScale_{1.0f};
  glm::vec3 written_{0.0f};  ///< local position the layout last wrote
  bool hasWritten_ = false;
  bool queued_ = false;         ///< waiting in the system's list of changed elements
  int node_ = -1;               ///< index of its element in the last layout, -1: not laid out
  uint64_t seenHierarchy_ = 0;  ///< the Transform's hierarchy version at the last layout
  UiSystem* ui_ = nullptr;      ///< from awake to destruction
  Transform* tf_ = nullptr;     ///< its object's, from awake
  Transform* tf() const { return tf_; }
  Watch watch_;
};

}  // namespace kw
