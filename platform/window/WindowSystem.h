#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, its events turned
// into engine input (mouse = finger 0, touches = fingers 1.., keys and gamepads through
// DesktopControls), suspension while minimised or hidden, quit on close, the drawable size
// as the engine's screen size, text input for the on-screen keyboard, and the renderer
// drawing each frame. With a data folder it opens at the largest portrait size the display
// has room for, or where it was left (WindowPlacement.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Keyboard.h"
#include "platform/render/Image.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/Renderer.h"
#include "platform/window/WindowPlacement.h"

namespace kw {

class DesktopControls;
class EglWindowContext;
class Engine;
class TextInputKeyboard;

struct WindowSettings {
  std::string title = "Knitwalk";
  int width = 416;   ///< window points; portrait, the 1248 x 2688 reference scaled down
  int height = 896;  ///< window points; width:height is also the shape a player resizes to
  /// Where the placement is remembered: opened there, or fitted to the display when there
  /// is none yet. Empty: the engine's data folder's "window-placement"; without a data
  /// folder, none (width x height, centred).
  std::filesystem::path placementFile;
  /// The window's icon (PNG); empty: the content's "icon.png" when there is one.
  std::filesystem::path icon;
  bool vsync = true;
  int multisamples = 4;             ///< antialiasing samples at high quality; 0: none
  bool hidden = false;              ///< for tests: render without showing the window
  Quality quality = Quality::Auto;  ///< auto: low on a software rasteriser, high elsewhere
  /// The 3D's resolution as a fraction of the window's, held there; 0: the quality's own
  /// (at auto on a software rasteriser, following the measured frame time).
  float sceneScale = 0.0f;
  int minSceneRows = 672;  ///< the floor of a scale that follows the frame time: rows of 3D at least
};

class WindowSystem final : public EngineSystem {
 public:
  /// Opens the window and its context; null with `error` when it cannot.
  static std::unique_ptr<WindowSystem> create(Engine& engine, const WindowSettings& settings, std::string& error);
  ~WindowSystem() override;

  void pollInput(Engine& engine) override;
  void render(Engine& engine) override;
  /// Suspended: waits for the window's events (at most 100 ms), so a minimised game sleeps.
  void idle(Engine& engine) override;

  /// Draws the current state again and reads it back (the last frame was already shown).
  bool capture(Engine& engine, ImageData& out);
  /// Writes the frame drawn at the end of this frame's render phase to `file` as PNG.
  void requestScreenshot(std::string file) { pendingShots_.push_back(std::move(file)); }
  /// Resizes the window (points); the screen size follows once the window system reports it.
  void setSize(int width, int height);
  glm::ivec2 drawableSize() const;
  /// The content's place and size, points.
  WindowRect rect() const;
  bool fullscreen() const;
  /// Fullscreen on the window's display, or back to the window it was (F11, Alt+Enter).
  void toggleFullscreen();
  /// Drawable pixels per window point (more than 1 on a scaled display).
  float pixelsPerPoint() const;

  /// Queues an event as the windowing system would deliver it, for tests and tools; it is
  /// handled by the next pollInput like a real one. Positions are window points, y down;
  /// `touch` numbers a touch finger.
  enum class Synthetic {
    FocusLost,
    FocusGained,
    Minimized,
    Restored,
    Hidden,
    Shown,
    Close,
    MouseDown,
    MouseMove,
    MouseUp,
    TouchDown,
    TouchMove,
    TouchUp
  };
  void pushEvent(Synthetic kind, glm::vec2 position = glm::vec2(0), int touch = 0);
  enum class Key { Up, Down, Left, Right, W, A, S, D, Enter, Space, Escape, F11 };
  /// Queues a key going down or up, as pushEvent does; `alt` holds Alt with it.
  void pushKey(Key key, bool down, bool alt = false);
  /// A gamepad of SDL's own making, plugged in (true) until unplugGamepad; for tests. It
  /// is heard whichever window has the focus.
  bool plugVirtualGamepad();
  void unplugVirtualGamepad();
  /// Moves the virtual gamepad's left stick (-1..1, y up) and presses or lets go of its A
  /// (button 0) or B (1).
  void setVirtualGamepad(glm::vec2 stick, int button = -1, bool pressed = false);
  /// Events taken from the windowing system so far, synthetic ones included: a test waits
  /// for this to stand still before it trusts that a new window has had all of its own.
  uint64_t eventsTaken() const { return eventsTaken_; }
  /// Replaying a recording: the window's own pointer, focus and size events are left out,
  /// so that the recording alone drives the run (closing the window still quits).
  void setReplaying(bool on) { replaying_ = on; }
  /// Called with n at each press (not repeat) of the function key Fn.
  void onFunctionKey(std::function<void(Engine&, int)> fn) { functionKey_ = std::move(fn); }
  Renderer& renderer() { return renderer_; }
  /// The quality chosen for this window (never Auto).
  Quality quality() const { return quality_; }

 private:
  WindowSystem() = default;
  void makeCurrent();
  void updateScreen(Engine& engine);
  glm::vec2 toPixels(float x, float y) const;  // window points, y down -> pixels, y up
  int fingerFor(long long touchFinger, bool create);
  void releaseFingers(Engine& engine);
  void place(const WindowSettings& settings, bool savedFullscreen);
  bool fitFrame();  // true once the window manager's frame is known (and fitted)
  void setIcon(const std::filesystem::path& file);
  void noteWindowedRect();
  std::shared_ptr<ScreenKeyboard> openKeyboard(const KeyboardRequest& request);

  /// Held while the window lives: the keyboard opener it gave the engine answers null after.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void* window_ = nullptr;                 // SDL_Window
  void* context_ = nullptr;                // SDL_GLContext, when the context is SDL's
  std::unique_ptr<EglWindowContext> egl_;  // when the context was made ahead of the window
  Renderer renderer_;
  bool mouseDown_ = false;
  uint64_t eventsTaken_ = 0;
  std::vector<std::pair<long long, int>> touches_;  // SDL finger id -> engine finger
  std::weak_ptr<TextInputKeyboard> keyboard_;
  std::vector<std::string> pendingShots_;
  std::function<void(Engine&, int)> functionKey_;
  bool replaying_ = false;
  bool vsync_ = false;
  Quality quality_ = Quality::High;
  unsigned long long lastSwap_ = 0;  // performance counter
  std::unique_ptr<DesktopControls> controls_;
  std::filesystem::path placementFile_;
  WindowRect windowed_;  // the last placement outside fullscreen, to be remembered
  WindowRect intended_;  // where the content was asked to open
  double aspect_ = 416.0 / 896.0;
  int frameChecks_ = 0;  // polls left to look for the window manager's frame
  int virtualPad_ = -1;  // device index of the test gamepad
  void* virtualJoystick_ = nullptr;
};

/// Writes `image` as PNG; false with an error line.
bool writeImagePng(const ImageData& image, const std::string& file);

}  // namespace kw
