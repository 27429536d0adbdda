/*
 * Turns SDL keyboard and game controller events into one steering direction and into main and
 * escape presses for the engine's Navigation. handle keeps what is held now: four key flags, and a
 * stick and d-pad for each open controller. steer sums that state through direction and hands it
 * to Navigation, while button and key presses go there straight from handle. start has to run
 * before controllers are reported, and release forgets everything held without closing the
 * controllers.
 */
#include "platform/window/DesktopControls.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ui/Navigation.h"
#include "platform/window/Sdl.h"

namespace kw {
namespace {

// A stick at rest reads a little off centre: inside this radius it is centred, and the rest
// of its travel is stretched to the whole range.
constexpr float kDeadZone = 0.25f;

// Works on the stick's length, not on each axis, so the direction is kept. A raw (0.625, 0) gives
// (0.625 - 0.25) / 0.75 = 0.5 to the right; a corner such as (1, 1), longer than 1, is cut to
// length 1. A centred stick returns early, which also avoids dividing by zero.
glm::vec2 withDeadZone(glm::vec2 raw) {
  const float length = glm::length(raw);
  if (length < kDeadZone) return glm::vec2(0.0f);
  return raw / length * std::min(1.0f, (length - kDeadZone) / (1.0f - kDeadZone));
}

// Sint16 reaches -32768, which would come out just below -1 without the max.
float axisValue(Sint16 v) { return std::max(-1.0f, static_cast<float>(v) / 32767.0f); }

}  // namespace

// Each Pad owns one open of its controller, given back here or when the device is removed.
DesktopControls::~DesktopControls() {
  for (Pad& p : pads_)
    if (p.controller) sdl::SDL_GameControllerClose(p.controller);
}

void DesktopControls::start() {
  if (started_) return;
  // Set before the attempt, so a failed start is not tried again; the keyboard works without it.
  // Controllers already plugged in are reported by SDL as added events once the subsystem is up.
  started_ = true;
  if (sdl::SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    log::info(std::string("gamepad: no controller support (") + sdl::SDL_GetError() + ")");
}

// Up and right are positive, and opposite keys cancel out. The sum is not limited here: the right
// key with a stick fully right gives x = 2.
glm::vec2 DesktopControls::direction() const {
  glm::vec2 d(float(right_) - float(left_), float(up_) - float(down_));
  for (const Pad& p : pads_) d += p.stick + glm::vec2(p.dpad);
  return d;
}

// Returns true for every keyboard and controller event it has a case for, even when nothing came
// of it, and false for other event types. Navigation may be absent, so each press checks for it.
bool DesktopControls::handle(const SDL_Event& e, Engine& engine) {
  Navigation* nav = Navigation::of(engine);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      switch (e.key.keysym.scancode) {  // where the keys are, whatever the layout prints on them
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_W:
          up_ = down;
          return true;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_S:
          down_ = down;
          return true;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_A:
          left_ = down;
          return true;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_D:
          right_ = down;
          return true;
        default:
          break;
      }
      // Steering keys have returned by now; the commands below act once per press, not on releases
      // or auto-repeat.
      if (!down || e.key.repeat) return true;
      const SDL_Keycode key = e.key.keysym.sym;
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
      // Tested before plain Enter, so that Alt+Enter does not press the main button as well.
      if (key == SDLK_F11 || (enter && alt)) {
        if (onToggleFullscreen) onToggleFullscreen();
      } else if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
        if (nav) nav->escape();
      } else if (enter || key == SDLK_SPACE) {
        if (nav) nav->pressMain();
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // In an added event, which is a device index; the removed, axis and button events carry the
      // instance id. Pads are therefore stored and looked up by the id asked for here.
      SDL_GameController* c = sdl::SDL_GameControllerOpen(e.cdevice.which);
      if (!c) return true;
      const SDL_JoystickID id = sdl::SDL_JoystickInstanceID(sdl::SDL_GameControllerGetJoystick(c));
      if (std::any_of(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; })) {
        sdl::SDL_GameControllerClose(c);  // opened twice: SDL counts the opens
        return true;
      }
      pads_.push_back({c, id});
      const char* name = sdl::SDL_GameControllerName(c);
      log::info(std::string("gamepad: ") + (name ? name : "a controller") + " connected");
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == e.cdevice.which; });
      if (it == pads_.end()) return true;
      sdl::SDL_GameControllerClose(it->controller);
      pads_.erase(it);
      log::info("gamepad: a controller was disconnected");
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == e.caxis.which; });
      if (it == pads_.end()) return true;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        // An event tells of one axis only, but the dead zone needs the whole vector, so both are
        // read afresh.
        const float x = axisValue(sdl::SDL_GameControllerGetAxis(it->controller, SDL_CONTROLLER_AXIS_LEFTX));
        const float y = axisValue(sdl::SDL_GameControllerGetAxis(it->controller, SDL_CONTROLLER_AXIS_LEFTY));
        it->stick = withDeadZone({x, -y});  // the stick's y grows downward
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == e.cbutton.which; });
      if (it == pads_.end()) return true;
      const int on = e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
          // Up is +1 here, matching the stick after its y is negated.
          it->dpad.y = on ? (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_UP ? 1 : -1) : 0;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          it->dpad.x = on ? (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? 1 : -1) : 0;
          break;
        case SDL_CONTROLLER_BUTTON_A:
          if (on && nav) nav->pressMain();
          break;
        case SDL_CONTROLLER_BUTTON_B:
          if (on && nav) nav->escape();
          break;
        default:
          break;
      }
      return true;
    }
    default:
      return false;
  }
}

void DesktopControls::steer(Engine& engine, glm::vec2 screenSize) {
  if (Navigation* nav = Navigation::of(engine)) nav->steer(engine.input(), direction(), screenSize);
}

// Keys, sticks and d-pads count as let go until their next event: a stick still held over steers
// again only once it reports motion.
void DesktopControls::release(Engine& engine) {
  up_ = down_ = left_ = right_ = false;
  for (Pad& p : pads_) {
    p.stick = glm::vec2(0.0f);
    p.dpad = glm::ivec2(0);
  }
  if (Navigation* nav = Navigation::of(engine)) nav->releaseSteering(engine.input());
}

}  // namespace kw
