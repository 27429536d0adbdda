#include "player/UiJoystick.h"

#include <glm/gtx/norm.hpp>

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"
#include "platform/ui/Navigation.h"

namespace Quorvel {
namespace {

glm::vec2 ClampLength(glm::vec2 v, float maxLength) {
  const float len = glm::length(v);
  return len > maxLength && len > 0.0f ? v * (maxLength / len) : v;
}

}  // namespace

void UiJoystick::awake() {
  QVBehaviour::awake();
  if (iBg) iBg->gameObject().setActive(false);
  kw::PanRecognizer* recognizer = gameObject().getComponent<kw::PanRecognizer>();
  if (!recognizer) recognizer = gameObject().addComponent<kw::PanRecognizer>();
  recognizer->movementThreshold = 0.0f;
  pan = recognizer;
  recognizer->onStateUpdated.add(*this, [this](kw::PanRecognizer& r) { OnPan(r); });
  // Keys and gamepads deflect the joystick by its radius at most, as far as a finger can.
  if (kw::Navigation* nav = kw::Navigation::of(engine())) nav->setSteeringReach(MAX_DISTANCE / 2688.0f);
}

float UiJoystick::GetMaxDistance() const { return MAX_DISTANCE * ScreenScaleH(); }

void UiJoystick::OnPan(kw::PanRecognizer& recognizer) {
  const kw::PanRecognizer::State state = recognizer.state();
  const bool ends = state == kw::PanRecognizer::State::Ended || state == kw::PanRecognizer::State::Cancelled;
  // The recogniser sits on this object, so a hidden screen already silences it; the check
  // keeps that true wherever content puts the recogniser. An end still ends the drag: the
  // screen hiding under the finger (BACK) must not leave the ring drawn for the next visit.
  if (!gameObject().activeInHierarchy() && !ends) return;
  switch (state) {
    case kw::PanRecognizer::State::Began:
      _isPan = true;
      _startPos = _pos = recognizer.focusPoint();
      UpdateUI(e_Action::BEGAN);
      break;
    case kw::PanRecognizer::State::Executing:
      _pos = recognizer.focusPoint();
      UpdateUI(e_Action::EXECUTING);
      break;
    case kw::PanRecognizer::State::Ended:
    case kw::PanRecognizer::State::Cancelled:
      // A drag cut short (the screen hid mid-drag) ends like a release, so the character
      // never runs on without a finger.
      if (!_isPan) break;
      _isPan = false;
      UpdateUI(e_Action::ENDED);
      break;
    default:
      break;
  }
}

void UiJoystick::Release() {
  if (!_isPan) {
    if (iBg) iBg->gameObject().setActive(false);
    return;
  }
  _isPan = false;
  UpdateUI(e_Action::ENDED);
}

void UiJoystick::UpdateUI(e_Action action) {
  if (iBg) iBg->gameObject().setActive(_isPan);
  if (!isStatic && glm::distance(_startPos, _pos) > GetMaxDistance())
    _startPos = _pos + ClampLength(_startPos - _pos, GetMaxDistance());
  if (iBg) iBg->transform().setPosition({_startPos.x, _startPos.y, 0.0f});
  const glm::vec2 knob = _startPos + ClampLength(_pos - _startPos, GetMaxDistance());
  if (iPoint) iPoint->transform().setPosition({knob.x, knob.y, 0.0f});
  const glm::vec2 v = ((_pos - _startPos) / ScreenScaleH()) / MAX_DISTANCE;
  onMove.invoke(v, action);
}

KW_REGISTER_COMPONENT(UiJoystick) {
  type.field("isStatic", &UiJoystick::isStatic).field("iBg", &UiJoystick::iBg).field("iPoint", &UiJoystick::iPoint);
}

}  // namespace Quorvel
