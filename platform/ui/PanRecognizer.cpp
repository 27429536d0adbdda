/*
 * Follows the average position of the pressed fingers and turns their events into one gesture. The
 * first press clears the travel, moves add the shift of that average until the threshold is
 * reached, and the last lift ends the gesture or fails it. Focus and finger list are updated
 * before a state is reported, so listeners read current values.
 */
#include "platform/ui/PanRecognizer.h"

#include <algorithm>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/ui/UiSystem.h"

namespace kw {

glm::vec2 PanRecognizer::centroid() const {
  // With no finger down the last focus is returned, which also avoids dividing by zero.
  glm::vec2 sum(0.0f);
  for (const Finger& f : fingers_) sum += f.position;
  return fingers_.empty() ? focus_ : sum / static_cast<float>(fingers_.size());
}

void PanRecognizer::report(State s) {
  // Stored before the event is raised, so a listener calling state() or active() sees the new
  // state.
  state_ = s;
  onStateUpdated.invoke(*this);
}

void PanRecognizer::handle(const PointerEvent& e) {
  auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == e.finger; });
  switch (e.type) {
    case PointerEvent::Type::Down: {
      if (it != fingers_.end()) {
        it->position = e.position;
        return;
      }
      if (fingers_.empty()) {
        // A new gesture after an end or a failure.
        state_ = State::Possible;
        travel_ = glm::vec2(0.0f);
        fingers_.push_back({e.finger, e.position});
        focus_ = centroid();
      } else {
        // Another finger: the focus moves to the new centre without counting as travel.
        fingers_.push_back({e.finger, e.position});
        focus_ = centroid();
        if (active()) report(State::Executing);
        return;
      }
      if (movementThreshold <= 0.0f) report(State::Began);
      return;
    }
    case PointerEvent::Type::Move: {
      if (it == fingers_.end()) return;  // hovering mouse, or a finger pressed before we listened
      const glm::vec2 before = centroid();
      it->position = e.position;
      const glm::vec2 after = centroid();
      // Travel is a vector sum, so moving back cancels it. With two fingers down, one moving 20 px
      // shifts the centre by 10 px, just enough for a threshold of 10.
      travel_ += after - before;
      focus_ = after;
      if (active())
        report(State::Executing);
      else if (state_ == State::Possible && glm::length(travel_) >= movementThreshold)
        report(State::Began);
      return;
    }
    case PointerEvent::Type::Up: {
      if (it == fingers_.end()) return;
      it->position = e.position;
      // Taken before the erase, so the last finger's lifting point still counts as the final
      // focus.
      const glm::vec2 at = centroid();
      fingers_.erase(it);
      if (!fingers_.empty()) {
        focus_ = centroid();
        if (active()) report(State::Executing);
        return;
      }
      focus_ = at;
      if (active())
        report(State::Ended);
      else if (state_ == State::Possible)
        report(State::Failed);
      return;
    }
  }
}

void PanRecognizer::onEnable() {
  if (auto* ui = engine().system<UiSystem>()) ui->addRecognizer(*this);
}

void PanRecognizer::onDisable() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeRecognizer(*this);
  fingers_.clear();
  if (active()) report(State::Cancelled);
  // Set without an event, after listeners have seen Cancelled.
  state_ = State::Possible;
}

const char* toString(PanRecognizer::State s) {
  switch (s) {
    case PanRecognizer::State::Possible:
      return "Possible";
    case PanRecognizer::State::Began:
      return "Began";
    case PanRecognizer::State::Executing:
      return "Executing";
    case PanRecognizer::State::Ended:
      return "Ended";
    case PanRecognizer::State::Cancelled:
      return "Cancelled";
    case PanRecognizer::State::Failed:
      return "Failed";
  }
  return "?";
}

KW_REGISTER_COMPONENT(PanRecognizer) { type.field("movementThreshold", &PanRecognizer::movementThreshold); }

}  // namespace kw
