/*
 * Turns an accepted press into two notifications, the button's own onClick first and then the
 * UiSystem's onButtonClick.
 */
#include "platform/ui/Button.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiSystem.h"

namespace kw {

bool Button::press() {
  if (!canPress()) return false;
  onClick.invoke();
  // Without a UiSystem the press still counts and returns true.
  if (auto* ui = engine().system<UiSystem>()) ui->onButtonClick.invoke(*this);
  return true;
}

KW_REGISTER_COMPONENT(Button) {
  type.field("interactable", &Button::interactable)
      .field("targetGraphic", &Button::targetGraphic)
      .field("normalColor", &Button::normalColor)
      .field("pressedColor", &Button::pressedColor)
      .field("disabledColor", &Button::disabledColor);
}

}  // namespace kw
