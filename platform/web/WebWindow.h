#pragma once
// The browser's window: the page's canvas with a WebGL 2 context, sized to the page in
// device pixels, its touches as fingers 1.. and the mouse as finger 0 (as on the desktop),
// and the renderer drawing each animation frame.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Input.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/Renderer.h"

namespace kw {

class Engine;

class WebWindow final : public EngineSystem {
 public:
  static std::unique_ptr<WebWindow> create(Engine& engine, Quality quality, std::string& error);
  ~WebWindow() override;

  void pollInput(Engine& engine) override;
  void render(Engine& engine) override;
  Renderer& renderer() { return renderer_; }
  /// ms spent in the renderer's draw calls since the start (with the GPU's work when the
  /// page asks for finished frames).
  double drawMs() const { return drawMs_; }
  /// Canvas pixels per CSS pixel: the device's, up to a cap.
  double ratio() const { return ratio_; }
  /// The fraction of the canvas's resolution the 3D is drawn at now.
  float sceneScale() const { return renderer_.sceneScale(); }
  /// GPU ms of the frames measured so far and their number (0 without the GPU's timer).
  double gpuMs() const { return gpuMs_; }
  int64_t gpuFrames() const { return gpuFrames_; }

  // Called by the page's event handlers (CSS pixels, y down).
  void touch(PointerEvent::Type type, long id, double x, double y);
  void mouse(PointerEvent::Type type, double x, double y);
  void releaseAll();

 private:
  WebWindow() = default;
  void resize(Engine& engine);
  int fingerFor(long id, bool create);
  /// Tells the renderer the frame's cost: the GPU's time for it where the browser's timer
  /// gives it, the time between animation frames otherwise.
  void noteFrame(double now);

  int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  Renderer renderer_;
  std::vector<PointerEvent> queued_;
  std::vector<std::pair<long, int>> touches_;
  bool mouseDown_ = false;
  int width_ = 0, height_ = 0;
  double ratio_ = 1.0;
  double drawMs_ = 0.0;
  bool software_ = false;  // WebGL drawn by the CPU
  bool gpuTimer_ = false;  // the browser's timer of GPU work (EXT_disjoint_timer_query_webgl2)
  // A timer per frame in flight: the answer comes some frames later, never in the same one.
  static constexpr int kTimers = 4;
  std::array<unsigned, kTimers> timers_{};
  /// The GPU ms of the frames whose timer has its answer, oldest first (-1 for a frame the
  /// GPU's clock jumped in); how many.
  int collectTimers(std::array<double, kTimers>& gpuMs);
  int timerNext_ = 0, timersPending_ = 0;
  double lastFrameAt_ = 0.0;  // emscripten_get_now() of the last frame drawn; 0: none yet
  double gpuMs_ = 0.0;
  int64_t gpuFrames_ = 0;
  glm::vec2 lastMouse_{0};
};

}  // namespace kw
