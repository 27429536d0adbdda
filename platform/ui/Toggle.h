#pragma once
// An on/off control: a click flips `isOn` and tells the listeners; `graphic` (the check
// mark) is drawn only while on.
#include "platform/Event.h"
#include "platform/ui/Selectable.h"

namespace kw {

class Toggle : public Selectable {
 public:
  /// Write it through setIsOn to tell the listeners; content sets it directly.
  bool isOn = false;
  Ref<Graphic> graphic;  ///< the check mark
  Event<bool> onValueChanged;

  /// Tells the listeners when the value changes.
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on) { isOn = on; }
  /// Flips the value when it can.
  bool press() override;
  Graphic* hiddenGraphic() const override { return isOn ? nullptr : graphic.get(); }
};

}  // namespace kw
