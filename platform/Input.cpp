/*
 * Turns queued pointer events into one frame's event list and the set of fingers held down, which
 * the queries read.
 */
#include "platform/Input.h"

#include <algorithm>

namespace kw {

void Input::commit() {
  // Swapping hands the old frame's buffer back for queuing, so its capacity is reused.
  frame_.swap(queued_);
  queued_.clear();
  for (const PointerEvent& e : frame_) {
    auto it = std::find_if(down_.begin(), down_.end(), [&](const Finger& f) { return f.id == e.finger; });
    switch (e.type) {
      case PointerEvent::Type::Down:
        if (it == down_.end())
          down_.push_back({e.finger, e.position});
        else
          it->position = e.position;
        break;
      case PointerEvent::Type::Move:
        if (it != down_.end()) it->position = e.position;
        break;
      // A Down and Up in one commit leave no held finger, though both events stay in the frame's
      // list.
      case PointerEvent::Type::Up:
        if (it != down_.end()) down_.erase(it);
        break;
    }
  }
}

bool Input::fingerDown(int finger) const {
  return std::any_of(down_.begin(), down_.end(), [&](const Finger& f) { return f.id == finger; });
}

glm::vec2 Input::fingerPosition(int finger) const {
  for (const Finger& f : down_)
    if (f.id == finger) return f.position;
  // Zero is also a valid position, so ask fingerDown to tell them apart.
  return glm::vec2(0);
}

int Input::fingerCount() const { return static_cast<int>(down_.size()); }

}  // namespace kw
