#pragma once
// Keyboard and gamepad play on a desktop, without knowing what the screens are: each screen
// or panel tells which of its buttons is its main one, which one goes back and which one
// closes it, and the window's keys and a gamepad reach them through here.
//
// - Steering (arrows, WASD, a gamepad's left stick) moves a virtual finger: it goes down at
//   the screen's centre and is held `reach` away in the direction steered, so whatever
//   follows a dragged finger (a joystick) follows it, under every rule it has for one.
//   Controls never see it.
// - Main (Enter, Space, a gamepad's A) presses the main button of the newest open panel, or
//   when none is open, of the screen shown.
// - Escape (and a gamepad's B) closes the newest open panel, or when none is open presses
//   the shown screen's back button; a screen without one (the home screen) ignores it.
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/GameObject.h"
#include "platform/Object.h"
#include "platform/ui/Button.h"

namespace kw {

class Input;

class Navigation final : public EngineSystem {
 public:
  static constexpr int kSteeringFinger = 1000;  ///< above any touch's number

  /// The engine's, or null (every engine gets one).
  static Navigation* of(Engine& engine);

  /// `button` is a main button of `owner` (a screen, or a registered panel). `shown`, when
  /// given, also has to answer true (a button that is there but scaled away). Among several
  /// of one owner, the first that can be pressed wins.
  void addMainButton(GameObject& owner, Button& button, std::function<bool()> shown = {});
  /// `button` is `screen`'s way back, pressed by Escape when no panel is open.
  void addBackButton(GameObject& screen, Button& button);
  /// `panel` opens over the screens; Escape presses `close` while it is the newest one open
  /// (null: a panel Escape does not close, such as a question that wants an answer).
  void addPanel(GameObject& panel, Button* close);

  /// Told of each command as it is given, "main" or "back", whoever gives it: a recorder
  /// of the run writes them down.
  std::function<void(const char* command)> onCommand;

  /// Presses the main button in reach; false when there is none.
  bool pressMain();
  /// Closes the newest open panel, or goes back; false when neither is to be had.
  bool escape();

  /// The steering finger's travel at full deflection, as a fraction of the screen height
  /// (a joystick's radius, so that full deflection is its full output).
  void setSteeringReach(float fractionOfHeight) { reach_ = fractionOfHeight; }
  float steeringReach() const { return reach_; }
  /// Steers toward `direction` (y up; length 1 at full deflection, longer is cut to 1; zero
  /// lets go): queues the virtual finger's events on `input` for a screen of `screenSize` px.
  void steer(Input& input, glm::vec2 direction, glm::vec2 screenSize);
  /// Lifts the virtual finger if it is down (the window lost the focus).
  void releaseSteering(Input& input);
  bool steering() const { return fingerDown_; }

  void endFrame(Engine& engine) override;

 private:
  struct Main {
    Ref<GameObject> owner;
    Ref<Button> button;
    std::function<bool()> shown;
  };
  struct Back {
    Ref<GameObject> screen;
    Ref<Button> button;
  };
  struct Panel {
    Ref<GameObject> panel;
    Ref<Button> close;
    uint64_t openedAt = 0;  ///< 0 while closed
    bool closable = true;   ///< registered with a close button (gone with it)
  };
  void trackPanels();
  Panel* topPanel();
  std::vector<Main> mains_;
  std::vector<Back> backs_;
  std::vector<Panel> panels_;
  uint64_t openings_ = 0;
  float reach_ = 0.075f;
  bool fingerDown_ = false;
  glm::vec2 fingerAt_{0.0f};
  glm::vec2 fingerFrom_{0.0f};
};

}  // namespace kw
