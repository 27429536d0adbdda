#include "platform/web/WebWindow.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/render/Image.h"
#include "platform/render/UiDrawList.h"
#include "platform/web/WebGl.h"

namespace kw {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kRatioCap = 2.0;          // canvas pixels per CSS pixel at most, on a GPU
constexpr double kSoftwareRatioCap = 1.5;  // and when WebGL is drawn by the CPU

// Names of EXT_disjoint_timer_query_webgl2, which gl3.h does not have.
constexpr unsigned kTimeElapsed = 0x88BF;  // GL_TIME_ELAPSED_EXT
constexpr unsigned kGpuDisjoint = 0x8FBB;  // GL_GPU_DISJOINT_EXT

// Frame costs the 3D's scale is chosen from. With the GPU's timer: its time for a frame,
// aimed under the desktop's 15 ms. Without: the time between animation frames, which is
// never under the display's own interval and grows when the GPU falls behind (the browser
// then holds the next animation frame back): over one and a half 60 Hz intervals goes down,
// and a second at the display's pace is room to try a step up, which the controller takes
// back and tries less often when it did not fit.
constexpr float kGpuTargetMs = 15.0f;
constexpr float kIntervalTargetMs = 25.0f;
constexpr float kDisplayIntervalMs = 1000.0f / 60.0f;
// A longer gap is the page hidden or the tab in the background, not the frame's cost.
constexpr double kLongestFrameMs = 250.0;

WebWindow* g_window = nullptr;  // the page has one canvas; its handlers reach it here

// The GPU behind WebGL, which the browser names only through this extension (GL_RENDERER
// is "WebKit WebGL" for every device); "" where it is not told.
std::string unmaskedRenderer() {
  char* text = reinterpret_cast<char*>(EM_ASM_INT({
    var ext = GLctx && GLctx.getExtension("WEBGL_debug_renderer_info");
    var name = ext ? GLctx.getParameter(ext.UNMASKED_RENDERER_WEBGL) : "";
    return allocateUTF8(typeof name == "string" ? name : "");
  }));
  std::string name = text ? text : "";
  std::free(text);
  return name;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
  if (!g_window) return EM_FALSE;
  using T = PointerEvent::Type;
  const T t = type == EMSCRIPTEN_EVENT_TOUCHSTART ? T::Down : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? T::Move : T::Up;
  for (int i = 0; i < e->numTouches; ++i)
    if (e->touches[i].isChanged)
      g_window->touch(t, e->touches[i].identifier, e->touches[i].targetX, e->touches[i].targetY);
  return EM_TRUE;  // no mouse events imitated from the touches, no scrolling, no zoom
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (!g_window || e->button != 0) return EM_FALSE;
  using T = PointerEvent::Type;
  const T t = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? T::Down : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? T::Move : T::Up;
  g_window->mouse(t, e->targetX, e->targetY);
  return EM_TRUE;
}

}  // namespace

std::unique_ptr<WebWindow> WebWindow::create(Engine& engine, Quality quality, std::string& error) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;  // the renderer draws the 3D into a target of its own
  attrs.antialias = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_TRUE;  // screenshots of the page see the last frame
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attrs);
  if (ctx <= 0) {
    error = "no WebGL 2 context on the page's canvas";
    return nullptr;
  }
  emscripten_webgl_make_context_current(ctx);
  std::unique_ptr<WebWindow> w(new WebWindow());
  w->context_ = static_cast<int>(ctx);
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string unmasked = unmaskedRenderer();
  const std::string rendererName = !unmasked.empty() ? unmasked : name ? name : "";
  w->software_ = isSoftwareRasteriser(rendererName);
  w->gpuTimer_ = emscripten_webgl_enable_extension(ctx, "EXT_disjoint_timer_query_webgl2") == EM_TRUE &&
                 !EM_ASM_INT({ return Module.frameIntervals ? 1 : 0; });  // ?intervals: the fallback
  if (w->gpuTimer_) glGenQueries(kTimers, w->timers_.data());
  // Low unless asked: a phone's GPU and battery are the budget.
  const Quality q = quality == Quality::Auto ? Quality::Low : quality;
  const QualityProfile profile = qualityProfile(q, w->software_);
  RendererSettings rs = rendererSettingsFor(profile);
  rs.windowDepth = false;
  rs.adaptiveScale = true;
  rs.targetFrameMs = w->gpuTimer_ ? kGpuTargetMs : kIntervalTargetMs;
  rs.framePaceMs = w->gpuTimer_ ? 0.0f : kDisplayIntervalMs;
  if (!w->renderer_.init(&web::glLookup, rs, error)) return nullptr;
  w->resize(engine);
  g_window = w.get();
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, &onTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, &onTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, &onTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, &onTouch);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, &onMouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, &onMouse);
  log::info("window: " + std::to_string(engine.screen().width) + "x" + std::to_string(engine.screen().height) +
            " pixels (" + std::to_string(w->ratio_).substr(0, 4) + " per CSS pixel), " + rendererName + ", quality " +
            describe(q, profile) + ", 3D scale from the " + (w->gpuTimer_ ? "GPU's time" : "time between frames"));
  return w;
}

WebWindow::~WebWindow() {
  if (g_window == this) g_window = nullptr;
  emscripten_webgl_make_context_current(context_);
  if (gpuTimer_) glDeleteQueries(kTimers, timers_.data());
  renderer_.shutdown();
  emscripten_webgl_destroy_context(context_);
}

void WebWindow::resize(Engine& engine) {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  // The canvas's pixels per CSS pixel are capped below a phone's (the browser scales the
  // canvas up): the frame's time is the drawing of the canvas's pixels, close to
  // proportional to their number (docs/web.md). The page may set the cap (?ratio=N).
  const double asked = EM_ASM_DOUBLE({ return Module.canvasRatioCap || 0; });
  const double cap = asked > 0 ? asked : software_ ? kSoftwareRatioCap : kRatioCap;
  ratio_ = std::min(emscripten_get_device_pixel_ratio(), cap);
  const int w = std::max(1, int(std::lround(cssW * ratio_))), h = std::max(1, int(std::lround(cssH * ratio_)));
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    emscripten_set_canvas_element_size(kCanvas, w, h);
  }
  engine.screen().width = width_;
  engine.screen().height = height_;
}

int WebWindow::fingerFor(long id, bool create) {
  for (auto& [t, finger] : touches_)
    if (t == id) return finger;
  if (!create) return -1;
  int n = 1;  // 0 is the mouse
  while (std::any_of(touches_.begin(), touches_.end(), [n](auto& t) { return t.second == n; })) ++n;
  touches_.emplace_back(id, n);
  return n;
}

void WebWindow::touch(PointerEvent::Type type, long id, double x, double y) {
  const int finger = fingerFor(id, type == PointerEvent::Type::Down);
  if (finger < 0) return;
  queued_.push_back({type, finger, glm::vec2(float(x * ratio_), float(height_ - y * ratio_))});
  if (type == PointerEvent::Type::Up) std::erase_if(touches_, [id](auto& t) { return t.first == id; });
}

void WebWindow::mouse(PointerEvent::Type type, double x, double y) {
  using T = PointerEvent::Type;
  if (type == T::Down) mouseDown_ = true;
  if (!mouseDown_) return;
  if (type == T::Up) mouseDown_ = false;
  lastMouse_ = glm::vec2(float(x * ratio_), float(height_ - y * ratio_));
  queued_.push_back({type, 0, lastMouse_});
}

void WebWindow::releaseAll() {
  // A page going out of sight hears no more releases: every finger is lifted now.
  for (auto& [id, finger] : touches_) queued_.push_back({PointerEvent::Type::Up, finger, glm::vec2(0)});
  if (mouseDown_) queued_.push_back({PointerEvent::Type::Up, 0, lastMouse_});
  touches_.clear();
  mouseDown_ = false;
}

void WebWindow::pollInput(Engine& engine) {
  resize(engine);
  for (const PointerEvent& e : queued_) {
    PointerEvent p = e;
    if (p.type == PointerEvent::Type::Up && p.position == glm::vec2(0) && p.finger > 0)
      p.position = engine.input().fingerPosition(p.finger);
    engine.input().push(p);
  }
  queued_.clear();
}

void WebWindow::render(Engine& engine) {
  emscripten_webgl_make_context_current(context_);
  const double start = emscripten_get_now();
  noteFrame(start);
  const bool timed = gpuTimer_ && timersPending_ < kTimers;
  if (timed) glBeginQuery(kTimeElapsed, timers_[timerNext_]);
  renderer_.draw(engine, uiDrawList(engine), width_, height_);
  if (timed) {
    glEndQuery(kTimeElapsed);
    timerNext_ = (timerNext_ + 1) % kTimers;
    ++timersPending_;
  }
  // For the benchmark: waiting for the GPU here counts its work on the frame as drawing. A
  // pixel read back waits for it (WebGL's finish does not).
  if (EM_ASM_INT({ return Module.finishFrames ? 1 : 0; })) {
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  drawMs_ += emscripten_get_now() - start;
}

int WebWindow::collectTimers(std::array<double, kTimers>& gpuMs) {
  int n = 0;
  GLint disjoint = 0;
  glGetIntegerv(kGpuDisjoint, &disjoint);
  while (timersPending_ > 0) {
    const unsigned timer = timers_[(timerNext_ - timersPending_ + kTimers) % kTimers];
    GLuint available = 0;
    glGetQueryObjectuiv(timer, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) break;
    GLuint ns = 0;
    glGetQueryObjectuiv(timer, GL_QUERY_RESULT, &ns);
    --timersPending_;
    // The GPU's clock jumped (power state, another context) since the last look: every
    // answer in between may be wrong.
    gpuMs[n++] = disjoint ? -1.0 : ns / 1e6;
  }
  return n;
}

void WebWindow::noteFrame(double now) {
  const double interval = lastFrameAt_ > 0 ? now - lastFrameAt_ : 0.0;
  lastFrameAt_ = now;
  if (interval <= 0 || interval > kLongestFrameMs) return;
  if (!gpuTimer_) {
    renderer_.noteFrameTime(interval, interval / 1000.0);
    return;
  }
  // A timed frame is told when its answer comes, over the clock time of a recent frame.
  std::array<double, kTimers> done;
  const int n = collectTimers(done);
  for (int i = 0; i < n; ++i) {
    const double ms = done[i];
    if (ms < 0) continue;
    gpuMs_ += ms;
    ++gpuFrames_;
    renderer_.noteFrameTime(ms, interval / 1000.0);
  }
}

// The program's window hooks, as the desktop's WindowHooks.cpp has them.
bool windowAvailable() { return true; }
void settleWindowStart() {}
bool createWindowSystems(Engine& engine) { return createWindowSystems(engine, Quality::Auto); }
bool createWindowSystems(Engine& engine, Quality quality) {
  if (engine.system<WebWindow>()) return true;
  std::string error;
  auto w = WebWindow::create(engine, quality, error);
  if (!w) {
    log::error("window: " + error);
    return false;
  }
  engine.addSystem(std::move(w));
  return true;
}
std::map<std::string, Scenario::Handler> scenarioHandlers(Engine&) { return {}; }
bool takeScreenshot(Engine&, const std::string& file) {
  log::error("cannot write the screenshot " + file + ": the page's own screenshot is the browser's");
  return false;
}

}  // namespace kw
