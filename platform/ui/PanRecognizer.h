#pragma once
// A drag gesture over the whole screen: it sees every finger wherever it is, over buttons
// too, while its component is active and enabled. With the fingers' centre (the focus
// point, screen pixels, origin bottom left, y up) it reports Began once the fingers have
// travelled `movementThreshold` pixels since going down (at once, on the press, with 0),
// Executing on every movement after that and Ended when the last finger lifts. A press
// released before the threshold is Failed; disabling the component mid-drag Cancels.
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Input.h"

namespace kw {

class PanRecognizer : public Component {
 public:
  enum class State { Possible, Began, Executing, Ended, Cancelled, Failed };

  float movementThreshold = 10.0f;  ///< px of travel before the pan begins; 0: on the press

  /// Raised on every state update (Began, each Executing, Ended, Failed, Cancelled).
  Event<PanRecognizer&> onStateUpdated;

  State state() const { return state_; }
  glm::vec2 focusPoint() const { return focus_; }  ///< px
  int fingerCount() const { return static_cast<int>(fingers_.size()); }
  bool active() const { return state_ == State::Began || state_ == State::Executing; }

  /// Feeds one pointer event (the UI system does, in the input phase).
  void handle(const PointerEvent& e);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  struct Finger {
    int id;
    glm::vec2 position;
  };
  glm::vec2 centroid() const;
  void report(State s);
  std::vector<Finger> fingers_;
  State state_ = State::Possible;
  glm::vec2 focus_{0.0f};
  glm::vec2 travel_{0.0f};  ///< px the focus moved by finger movements since the press
};

const char* toString(PanRecognizer::State s);

}  // namespace kw
