#pragma once
// The window's keys and game controllers turned into play (see platform/ui/Navigation.h):
// arrows and WASD steer, Enter and Space press the main button, Escape closes or goes back,
// F11 and Alt+Enter toggle fullscreen; a controller's left stick and d-pad steer, A is the
// main button, B is Escape. Controllers are opened as they are plugged in and closed as
// they are pulled out.
#include <SDL.h>

#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace kw {

class Engine;

class DesktopControls {
 public:
  DesktopControls() = default;
  DesktopControls(const DesktopControls&) = delete;
  DesktopControls& operator=(const DesktopControls&) = delete;
  ~DesktopControls();

  /// Starts SDL's controller support (the connected ones then arrive as plugged in).
  void start();
  /// Handles a key or controller event; false for any other event.
  bool handle(const SDL_Event& e, Engine& engine);
  /// After the frame's events: the virtual finger follows what is held.
  void steer(Engine& engine, glm::vec2 screenSize);
  /// Lets go of everything held (the window lost the focus: releases go elsewhere).
  void release(Engine& engine);

  std::function<void()> onToggleFullscreen;

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    glm::vec2 stick{0.0f};  ///< -1..1, y up
    glm::ivec2 dpad{0};
  };
  glm::vec2 direction() const;
  bool started_ = false;
  bool up_ = false, down_ = false, left_ = false, right_ = false;
  std::vector<Pad> pads_;
};

}  // namespace kw
