#pragma once
// A one-finger drag anywhere on the screen turned into a steering vector. The base image
// appears where the finger goes down, the knob follows the finger within the radius; a
// floating joystick drags its base along, a static one keeps it. onMove gets the vector
// (screen right +x, screen up +y, length 1 at the radius) and the phase of the drag.
#include <glm/glm.hpp>

#include "core/QVBehaviour.h"
#include "platform/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanRecognizer.h"

namespace Quorvel {

class UiJoystick : public QVBehaviour {
 public:
  enum class e_Action { BEGAN = 0, EXECUTING = 1, ENDED = 2 };
  using OnMove = kw::Event<glm::vec2, e_Action>;

  static inline float MAX_DISTANCE = 200.0f;  ///< radius, reference px at a screen height of 2688 px

  bool isStatic = false;           ///< true: the base stays where the drag began
  kw::Ref<kw::Image> iBg;          ///< the base, shown only during a drag
  kw::Ref<kw::Image> iPoint;       ///< the knob under the finger
  kw::Ref<kw::PanRecognizer> pan;  ///< created on creation
  OnMove onMove;
  OnMove onMoveV3;  ///< kept for listeners written against it; never raised

  bool isPan() const { return _isPan; }
  glm::vec2 startPos() const { return _startPos; }  ///< px, centre of the base
  glm::vec2 pos() const { return _pos; }            ///< px, the finger
  /// Ends a drag in progress as a release would, and hides the ring.
  void Release();

 protected:
  void awake() override;

 private:
  float GetMaxDistance() const;  ///< px
  void UpdateUI(e_Action action);
  void OnPan(kw::PanRecognizer& recognizer);

  bool _isPan = false;
  glm::vec2 _startPos{0.0f};
  glm::vec2 _pos{0.0f};
};

}  // namespace Quorvel
