#pragma once
// Pointer input as fingers in screen pixels (origin bottom left, y up). Producers (the
// window, scenarios) queue events during the input phase; consumers (UI, gestures) read
// the events committed for this frame.
#include <glm/glm.hpp>
#include <vector>

namespace kw {

struct PointerEvent {
  enum class Type { Down, Move, Up };
  Type type;
  int finger = 0;         ///< 0 for the mouse
  glm::vec2 position{0};  ///< pixels, origin bottom left
  bool steering = false;  ///< the keys' or a gamepad's virtual finger: gestures see it, controls do not
};

class Input {
 public:
  void push(const PointerEvent& e) { queued_.push_back(e); }
  /// Moves the queued events into this frame's list.
  void commit();
  const std::vector<PointerEvent>& events() const { return frame_; }
  bool fingerDown(int finger) const;
  glm::vec2 fingerPosition(int finger) const;
  int fingerCount() const;

 private:
  struct Finger {
    int id;
    glm::vec2 position;
  };
  std::vector<PointerEvent> queued_;
  std::vector<PointerEvent> frame_;
  std::vector<Finger> down_;
};

}  // namespace kw
