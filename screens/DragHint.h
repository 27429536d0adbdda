#pragma once
// A hand that drags across the joystick's area on the first level, until the player's own
// first drag: nothing else on the in-game screen says that a drag steers. Once the player
// has dragged it stays away for the rest of the run.
#include <glm/glm.hpp>

#include "core/QVBehaviour.h"
#include "platform/Event.h"
#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace Quorvel {

class UiJoystick;

class DragHint : public QVBehaviour {
 public:
  kw::Ref<UiJoystick> joystick;
  kw::Ref<kw::GameObject> hint;       ///< shown while the hand plays
  kw::Ref<kw::RectTransform> finger;  ///< the moving hand
  glm::vec2 from{0.0f, 0.0f};         ///< units: where each stroke starts, in the finger's anchors
  glm::vec2 to{0.0f, 260.0f};         ///< units: where it ends
  float period = 1.8f;                ///< s of unscaled time per stroke, the pause after it included
  int level = 1;                      ///< the level it shows on

  bool dragged() const { return _dragged; }

 protected:
  void start() override;
  void onEnable() override;
  void update() override;

 private:
  void Show(bool on);
  bool _dragged = false;
  bool _showing = false;
  float _time = 0.0f;  ///< s into the current stroke
};

}  // namespace Quorvel
