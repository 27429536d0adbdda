/*
 * Drains SDL's event queue in pollInput and routes what it finds: pointers to the engine's input,
 * typed text to the open on-screen keyboard, other keys and controller events to the desktop
 * controls. The push functions and the virtual gamepad only feed SDL, so their effect shows at a
 * later poll. mouseDown_ and touches_ carry what is held from one poll to the next, and a move or
 * release with no recorded press is dropped. Positions reach the engine in drawable pixels with y
 * up, while SDL counts y down from the top.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/services/KeyboardService.h"
#include "platform/window/DesktopControls.h"
#include "platform/window/Sdl.h"
#include "platform/window/TextInputKeyboard.h"
#include "platform/window/WindowSystem.h"

// The window's input: SDL's events turned into the engine's fingers, keys and pads, and the
// synthetic events tests and the desktop controls push through the same path.

namespace kw {
namespace {

SDL_Window* asWindow(void* w) { return static_cast<SDL_Window*>(w); }

}  // namespace

// Queues the event a real key would cause; nothing is handled until pollInput takes it. The zeroed
// event leaves the repeat count at 0, so the press passes for a first one and not for a held key.
void WindowSystem::pushKey(Key key, bool down, bool alt) {
  struct Code {
    SDL_Scancode scancode;
    SDL_Keycode sym;
  };
  // Indexed by the value of Key, so the rows must stay in the order of that enum and cover it.
  static const Code codes[] = {
      {SDL_SCANCODE_UP, SDLK_UP},       {SDL_SCANCODE_DOWN, SDLK_DOWN},     {SDL_SCANCODE_LEFT, SDLK_LEFT},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT}, {SDL_SCANCODE_W, SDLK_w},           {SDL_SCANCODE_A, SDLK_a},
      {SDL_SCANCODE_S, SDLK_s},         {SDL_SCANCODE_D, SDLK_d},           {SDL_SCANCODE_RETURN, SDLK_RETURN},
      {SDL_SCANCODE_SPACE, SDLK_SPACE}, {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE}, {SDL_SCANCODE_F11, SDLK_F11}};
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = sdl::SDL_GetWindowID(asWindow(window_));
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = codes[static_cast<int>(key)].scancode;
  e.key.keysym.sym = codes[static_cast<int>(key)].sym;
  e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
  sdl::SDL_PushEvent(&e);
}

// Calling it again while a pad is attached changes nothing and returns true. The device is opened
// as well as attached, because setVirtualGamepad needs the joystick handle to set its state.
bool WindowSystem::plugVirtualGamepad() {
  if (virtualPad_ >= 0) return true;
  // SDL drops a pad's presses while none of the process's windows has the focus, which a
  // test's window may lose to another program's meanwhile: the test's pad is heard anyway.
  sdl::SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Axes and buttons are numbered as SDL's controller enums number them, which lets
  // setVirtualGamepad pass those values straight through. The last argument asks for no hats.
  virtualPad_ = sdl::SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  if (virtualPad_ < 0) return false;
  virtualJoystick_ = sdl::SDL_JoystickOpen(virtualPad_);
  return virtualJoystick_ != nullptr;
}

// Undoes plugVirtualGamepad in reverse, closing the handle before its device goes. Clearing both
// fields turns later setVirtualGamepad calls into no-ops and lets a pad be plugged in again; the
// destructor calls this whether or not there is one.
void WindowSystem::unplugVirtualGamepad() {
  if (virtualPad_ < 0) return;
  if (virtualJoystick_) sdl::SDL_JoystickClose(static_cast<SDL_Joystick*>(virtualJoystick_));
  virtualJoystick_ = nullptr;
  sdl::SDL_JoystickDetachVirtual(virtualPad_);
  virtualPad_ = -1;
  sdl::SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
}

void WindowSystem::setVirtualGamepad(glm::vec2 stick, int button, bool pressed) {
  auto* j = static_cast<SDL_Joystick*>(virtualJoystick_);
  if (!j) return;
  // Clamped first, since a value past 1 would overflow the 16-bit axis: 0.5 gives 16383 and 2.0
  // gives 32767.
  auto axis = [](float v) { return static_cast<Sint16>(std::clamp(v, -1.0f, 1.0f) * 32767.0f); };
  sdl::SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, axis(stick.x));
  // The stick's y points up here but SDL's axis grows downwards, so a stick of (0, 1) is sent as
  // -32767.
  sdl::SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, axis(-stick.y));
  // A negative button moves the stick alone.
  if (button >= 0) sdl::SDL_JoystickSetVirtualButton(j, button, pressed ? SDL_PRESSED : SDL_RELEASED);
}

// Fills one member of SDL's event union according to the kind and queues it. `p` is in window
// points from the top left, as SDL reports the mouse; `touch` matters to the finger kinds only.
// The window's id is needed because pollInput skips window events that carry another one.
void WindowSystem::pushEvent(Synthetic kind, glm::vec2 p, int touch) {
  SDL_Event e{};
  const Uint32 id = sdl::SDL_GetWindowID(asWindow(window_));
  auto windowEvent = [&](Uint8 ev) {
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = ev;
  };
  auto mouse = [&](Uint32 type) {
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = id;
      e.motion.x = static_cast<Sint32>(p.x);
      e.motion.y = static_cast<Sint32>(p.y);
    } else {
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<Sint32>(p.x);
      e.button.y = static_cast<Sint32>(p.y);
    }
  };
  auto finger = [&](Uint32 type) {
    // SDL gives touches as fractions of the window: (100, 200) in a 400 by 800 window becomes
    // (0.25, 0.25). Starting from 1 and the max below keep a failed or empty size from dividing by
    // zero.
    int ww = 1, wh = 1;
    sdl::SDL_GetWindowSize(asWindow(window_), &ww, &wh);
    e.type = type;
    e.tfinger.fingerId = touch;
    e.tfinger.x = p.x / float(std::max(ww, 1));
    e.tfinger.y = p.y / float(std::max(wh, 1));
  };
  switch (kind) {
    case Synthetic::FocusLost:
      windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      break;
    case Synthetic::FocusGained:
      windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      break;
    case Synthetic::Minimized:
      windowEvent(SDL_WINDOWEVENT_MINIMIZED);
      break;
    case Synthetic::Restored:
      windowEvent(SDL_WINDOWEVENT_RESTORED);
      break;
    case Synthetic::Hidden:
      windowEvent(SDL_WINDOWEVENT_HIDDEN);
      break;
    case Synthetic::Shown:
      windowEvent(SDL_WINDOWEVENT_SHOWN);
      break;
    case Synthetic::Close:
      windowEvent(SDL_WINDOWEVENT_CLOSE);
      break;
    case Synthetic::MouseDown:
      mouse(SDL_MOUSEBUTTONDOWN);
      break;
    case Synthetic::MouseMove:
      mouse(SDL_MOUSEMOTION);
      break;
    case Synthetic::MouseUp:
      mouse(SDL_MOUSEBUTTONUP);
      break;
    case Synthetic::TouchDown:
      finger(SDL_FINGERDOWN);
      break;
    case Synthetic::TouchMove:
      finger(SDL_FINGERMOTION);
      break;
    case Synthetic::TouchUp:
      finger(SDL_FINGERUP);
      break;
  }
  sdl::SDL_PushEvent(&e);
}

void WindowSystem::updateScreen(Engine& engine) {
  glm::ivec2 s = drawableSize();
  // An empty drawable leaves the last good size in place, so the engine never gets a zero-sized
  // screen from here.
  if (s.x > 0 && s.y > 0) {
    engine.screen().width = s.x;
    engine.screen().height = s.y;
  }
}

// Scales window points to drawable pixels and flips y. With a 400 by 800 window and an 800 by 1600
// drawable, (100, 200) becomes (200, 1600 - 400) = (200, 1200). A window without a size falls back
// to a scale of 1.
glm::vec2 WindowSystem::toPixels(float x, float y) const {
  int ww = 0, wh = 0;
  sdl::SDL_GetWindowSize(asWindow(window_), &ww, &wh);
  glm::ivec2 d = drawableSize();
  const float sx = ww > 0 ? float(d.x) / ww : 1.0f, sy = wh > 0 ? float(d.y) / wh : 1.0f;
  return {x * sx, d.y - y * sy};
}

// Maps SDL's touch id to a small finger number that stays the same until the touch ends. An
// unknown id gets a number only with `create`; otherwise -1 tells the caller to drop the event, as
// happens to a touch that releaseFingers has already lifted. With 1 and 3 in use, a new touch gets
// 2.
int WindowSystem::fingerFor(long long touchFinger, bool create) {
  for (auto& [id, finger] : touches_)
    if (id == touchFinger) return finger;
  if (!create) return -1;
  // The smallest finger number from 1 not in use (0 is the mouse).
  int n = 1;
  while (std::any_of(touches_.begin(), touches_.end(), [n](auto& t) { return t.second == n; })) ++n;
  touches_.emplace_back(touchFinger, n);
  return n;
}

// The caller owns the keyboard; keyboard_ only watches it. The old one is finished first, so its
// owner sees LostFocus and at most one keyboard takes the typing.
std::shared_ptr<ScreenKeyboard> WindowSystem::openKeyboard(const KeyboardRequest& request) {
  if (auto old = keyboard_.lock()) old->finish(ScreenKeyboard::Status::LostFocus);
  auto kb = std::make_shared<TextInputKeyboard>(request);
  keyboard_ = kb;
  sdl::SDL_StartTextInput();
  return kb;
}

// No event brings a position here, so each Up uses the one the engine's input holds for that
// finger. Clearing the state afterwards makes a late real release count for nothing, so no finger
// is lifted twice.
void WindowSystem::releaseFingers(Engine& engine) {
  // A release that happens in another window never reaches us: lift every finger now.
  if (mouseDown_) engine.input().push({PointerEvent::Type::Up, 0, engine.input().fingerPosition(0)});
  for (auto& [id, finger] : touches_)
    engine.input().push({PointerEvent::Type::Up, finger, engine.input().fingerPosition(finger)});
  mouseDown_ = false;
  touches_.clear();
}

void WindowSystem::pollInput(Engine& engine) {
  // Controller support starts after the first frame: some 1 ms that the first frame need not
  // wait for (the controllers present then arrive as plugged in).
  if (controls_ && engine.time().frameCount > 0) controls_->start();
  using T = PointerEvent::Type;
  SDL_Event e;
  // Held for the whole poll, so the keyboard outlives the loop even if its owner lets go
  // meanwhile. One finished since the last poll is dropped first, and keys go to the controls
  // again.
  auto kb = keyboard_.lock();
  if (kb && !kb->active()) {
    kb.reset();
    keyboard_.reset();
    sdl::SDL_StopTextInput();
  }
  const Uint32 myWindow = sdl::SDL_GetWindowID(asWindow(window_));
  while (sdl::SDL_PollEvent(&e)) {
    ++eventsTaken_;
    // During a replay the live pointers, text and controllers would mix with the recorded ones, so
    // just quitting, closing and key presses get through. Of the presses, only function keys are
    // acted on below. Skipped events still count in eventsTaken_.
    if (replaying_ && e.type != SDL_QUIT && e.type != SDL_KEYDOWN &&
        !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
      continue;
    switch (e.type) {
      case SDL_QUIT:
        engine.requestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != myWindow) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            engine.requestQuit();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Behind another window the game plays on; what was held is let go there.
            releaseFingers(engine);
            if (controls_) controls_->release(engine);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            // Out of sight, as a phone app in the background: paused and asleep.
            releaseFingers(engine);
            if (controls_) controls_->release(engine);
            engine.setSuspended(true);
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            engine.setSuspended(false);
            break;
          case SDL_WINDOWEVENT_MOVED:
          // noteWindowedRect ignores fullscreen, minimised, maximised and hidden states, so the
          // remembered place stays the last ordinary one.
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            noteWindowedRect();
            break;
          default:
            break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A mouse event SDL derives from a touch is skipped, or one tap would arrive as two
        // fingers.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        engine.input().push({T::Down, 0, toPixels(float(e.button.x), float(e.button.y))});
        break;
      case SDL_MOUSEMOTION:
        // Motion without the button held is hovering, which the engine is not told about.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        engine.input().push({T::Move, 0, toPixels(float(e.motion.x), float(e.motion.y))});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        engine.input().push({T::Up, 0, toPixels(float(e.button.x), float(e.button.y))});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const glm::ivec2 d = drawableSize();
        // Fractions of the window go directly to pixels: (0.25, 0.25) on an 800 by 1600 drawable
        // is (200, 1200), the point toPixels gives for the same place.
        const glm::vec2 p(e.tfinger.x * d.x, (1.0f - e.tfinger.y) * d.y);
        const long long id = static_cast<long long>(e.tfinger.fingerId);
        const int finger = fingerFor(id, e.type == SDL_FINGERDOWN);
        if (finger < 0) break;
        const T type = e.type == SDL_FINGERDOWN ? T::Down : e.type == SDL_FINGERUP ? T::Up : T::Move;
        engine.input().push({type, finger, p});
        // Forgotten only after the Up is pushed, which frees the number for the next touch.
        if (type == T::Up) std::erase_if(touches_, [id](auto& t) { return t.first == id; });
        break;
      }
      case SDL_TEXTINPUT:
        if (kb) kb->type(e.text.text);
        break;
      case SDL_KEYDOWN:
        if (functionKey_ && !e.key.repeat && e.key.keysym.sym >= SDLK_F1 && e.key.keysym.sym <= SDLK_F12 &&
            e.key.keysym.sym != SDLK_F11) {  // F11 is the fullscreen key
          // The keycodes F1 to F12 are consecutive, so F5 gives 4 + 1 = 5. Without a handler these
          // keys go on to the keyboard or the controls like others.
          functionKey_(engine, static_cast<int>(e.key.keysym.sym - SDLK_F1) + 1);
          break;
        }
        if (replaying_) break;
        if (!kb) {
          if (controls_) controls_->handle(e, engine);
          break;
        }
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
          kb->finish(ScreenKeyboard::Status::Done);
        else if (e.key.keysym.sym == SDLK_ESCAPE)
          kb->finish(ScreenKeyboard::Status::Canceled);
        else if (e.key.keysym.sym == SDLK_BACKSPACE)
          kb->backspace();
        if (!kb->active()) sdl::SDL_StopTextInput();
        break;
      default:
        // Key releases pass even while a keyboard is open: a steering key held when it opened
        // would otherwise stay held.
        if (controls_ && (!kb || e.type == SDL_KEYUP)) controls_->handle(e, engine);
        break;
    }
  }
  // Tries once per poll to fit the window with its frame, and stops at the first success or when
  // the count runs out.
  if (frameChecks_ > 0 && (fitFrame() || --frameChecks_ == 0)) frameChecks_ = 0;
  // A replay's screen and fingers are the recording's.
  if (replaying_) return;
  // Done after the events, so a resize taken in this poll already counts for the screen and for
  // steering.
  updateScreen(engine);
  if (controls_) controls_->steer(engine, glm::vec2(drawableSize()));
}

}  // namespace kw
