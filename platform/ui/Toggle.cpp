/*
 * Flips an on/off value when pressed and registers the fields content can set; presses go through
 * setIsOn, so listeners hear only real changes.
 */
#include "platform/ui/Toggle.h"

#include "platform/ComponentRegistry.h"
#include "platform/ui/Graphic.h"

namespace kw {

void Toggle::setIsOn(bool on) {
  if (isOn == on) return;
  // Stored before the listeners run, so one that reads isOn sees the new value.
  isOn = on;
  onValueChanged.invoke(on);
}

bool Toggle::press() {
  if (!canPress()) return false;
  setIsOn(!isOn);
  return true;
}

KW_REGISTER_COMPONENT(Toggle) {
  type.field("isOn", &Toggle::isOn)
      .field("interactable", &Toggle::interactable)
      .field("targetGraphic", &Toggle::targetGraphic)
      .field("graphic", &Toggle::graphic)
      .field("normalColor", &Toggle::normalColor)
      .field("pressedColor", &Toggle::pressedColor)
      .field("disabledColor", &Toggle::disabledColor);
}

}  // namespace kw
