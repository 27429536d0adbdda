#include "platform/ui/Button.h"

#include "platform/ComponentRegistry.h"
#include "platform/ui/Graphic.h"

namespace kw {

KW_REGISTER_COMPONENT(Button) {
  type.field("interactable", &Button::interactable)
      .field("targetGraphic", &Button::targetGraphic)
      .field("normalColor", &Button::normalColor)
      .field("pressedColor", &Button::pressedColor)
      .field("disabledColor", &Button::disabledColor);
}

}  // namespace kw
