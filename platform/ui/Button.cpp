#include "platform/ui/Button.h"

#include "platform/ComponentRegistry.h"

namespace kw {

KW_REGISTER_COMPONENT(Button) { type.field("interactable", &Button::interactable); }

}  // namespace kw
