#pragma once
// A pressable control. The pointer (or a scenario) presses it; it clicks only while its
// object is active and it is interactable and enabled.
#include "platform/Event.h"
#include "platform/ui/Selectable.h"

namespace kw {

class Button : public Selectable {
 public:
  Event<> onClick;

  /// Clicks when it can; false (and nothing happens) otherwise.
  bool press() override;
};

}  // namespace kw
