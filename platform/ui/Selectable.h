#pragma once
// Base of the controls a finger presses (Button, Toggle). A control takes a click only while
// its object is active, it is enabled and interactable; while not interactable its target
// graphic is drawn dimmed, while a finger holds it, darker.
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/ui/ColorField.h"

namespace kw {

class Graphic;
class Image;

class Selectable : public Behaviour {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  ///< null: the graphic on the control's own object
  Color normalColor{1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};  ///< the dimmed look

  bool canPress() const { return interactable && isActiveAndEnabled(); }
  /// Acts as a click when it can; false (and nothing happens) otherwise.
  virtual bool press() = 0;

  /// The graphic the state tint applies to: `targetGraphic`, or the object's own.
  Graphic* tintedGraphic() const;
  /// The tinted graphic as an Image (the picture code swaps, as a flag), or null.
  Image* image() const;
  /// Held by a finger that went down on it.
  bool held() const { return holders_ > 0; }
  Color stateTint() const;
  /// A graphic of the control's not drawn in its present state (a toggle's check mark while
  /// off), or null.
  virtual Graphic* hiddenGraphic() const { return nullptr; }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  friend class UiSystem;
  int holders_ = 0;
  // As of the last drawing, to tell whether the look changed.
  Color seenTint_{0.0f};
  Graphic* seenTarget_ = nullptr;
  Graphic* seenHidden_ = nullptr;
};

}  // namespace kw
