#pragma once
// A pressable control. The pointer (or a scenario) presses it; it clicks only while its
// object is active and it is interactable and enabled.
#include "platform/Behaviour.h"
#include "platform/Event.h"

namespace kw {

class Button : public Behaviour {
 public:
  Event<> onClick;
  bool interactable = true;

  bool canPress() const { return interactable && isActiveAndEnabled(); }
  /// Clicks when it can; false (and nothing happens) otherwise.
  bool press() {
    if (!canPress()) return false;
    onClick.invoke();
    return true;
  }
};

}  // namespace kw
