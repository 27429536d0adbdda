#include "screens/DragHint.h"

#include <algorithm>
#include <cmath>

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "player/UiJoystick.h"

namespace Quorvel {

void DragHint::start() {
  if (!joystick) return;
  joystick->onMove.add(*this, [this](glm::vec2 v, UiJoystick::e_Action a) {
    // A drag that moved the knob, not a tap: the player has found the joystick.
    if (a != UiJoystick::e_Action::EXECUTING || v == glm::vec2(0.0f)) return;
    _dragged = true;
    Show(false);
  });
}

void DragHint::onEnable() {
  // The level is read once per showing of the screen: it does not change while it is shown.
  const DataManager* data = DATAMANAGER.get();
  Show(!_dragged && data && data->GetLevel() == level);
}

void DragHint::update() {
  if (!_showing || !finger || period <= 0.0f) return;
  _time = std::fmod(_time + engine().time().unscaledDeltaTime, period);
  // The stroke takes the first 60 % of the period, eased at both ends; the hand then rests
  // at its end before it starts again.
  const float s = std::clamp(_time / (period * 0.6f), 0.0f, 1.0f);
  finger->setAnchoredPosition(from + (to - from) * (s * s * (3.0f - 2.0f * s)));
}

void DragHint::Show(bool on) {
  _showing = on;
  _time = 0.0f;
  if (finger) finger->setAnchoredPosition(from);
  if (hint && hint->activeSelf() != on) hint->setActive(on);
}

KW_REGISTER_COMPONENT(DragHint) {
  type.field("joystick", &DragHint::joystick)
      .field("hint", &DragHint::hint)
      .field("finger", &DragHint::finger)
      .field("from", &DragHint::from)
      .field("to", &DragHint::to)
      .field("period", &DragHint::period)
      .field("level", &DragHint::level);
}

}  // namespace Quorvel
