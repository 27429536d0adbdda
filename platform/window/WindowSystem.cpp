#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SharedLibrary.h"
#include "platform/render/GlFunctions.h"
#include "platform/render/UiDrawList.h"
#include "platform/services/KeyboardService.h"
#include "platform/window/DesktopControls.h"
#include "platform/window/EglWindowContext.h"
#include "platform/window/MesaDriver.h"
#include "platform/window/Sdl.h"
#include "platform/window/SessionBus.h"
#include "platform/window/TextInputKeyboard.h"
#include "platform/window/X11Window.h"

// libdbus (which SDL video opens for input methods) keeps a buffer it never frees; it is
// not ours to fix, so the leak checker of sanitizer builds is told to let it be.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// The display libraries keep thread-local data in blocks glibc allocates at first use. GCC
// 12's sanitizer runtime takes such a block that happens to start 16 bytes into a page for
// one with the header glibc dropped in 2.25, reads a bogus range from the two words before
// it, and the leak checker's tracer crashes scanning that range at exit: now and then, as
// the allocation falls. Not watching those blocks loses nothing: they come from malloc and
// hang off the thread's own descriptor, so the leak checker still sees what they point to.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace kw {
namespace {

SDL_Window* asWindow(void* w) { return static_cast<SDL_Window*>(w); }

// Where a placed window's content goes (see place); centred otherwise.
struct Placed {
  bool set = false;
  int x = 0, y = 0;
};
Placed& placedAt() {
  static Placed p;
  return p;
}
int windowX(const WindowSettings&) { return placedAt().set ? placedAt().x : int(SDL_WINDOWPOS_CENTERED); }
int windowY(const WindowSettings&) { return placedAt().set ? placedAt().y : int(SDL_WINDOWPOS_CENTERED); }

WindowRect usableBoundsAround(const WindowRect& r) {
  // The display holding the rectangle's centre, else the first one.
  const int displays = std::max(1, sdl::SDL_GetNumVideoDisplays());
  int chosen = 0;
  for (int i = 0; i < displays; ++i) {
    SDL_Rect b{};
    if (sdl::SDL_GetDisplayBounds(i, &b) != 0) continue;
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    if (cx >= b.x && cx < b.x + b.w && cy >= b.y && cy < b.y + b.h) chosen = i;
  }
  SDL_Rect u{};
  if (sdl::SDL_GetDisplayUsableBounds(chosen, &u) != 0 && sdl::SDL_GetDisplayBounds(chosen, &u) != 0) return {};
  return {u.x, u.y, u.w, u.h};
}

void* glLookup(const char* name) { return sdl::SDL_GL_GetProcAddress(name); }

void setContextAttributes(int samples) {
  sdl::SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl::SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  sdl::SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl::SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // No depth buffer on the window: the renderer draws the 3D into a target of its own.
  sdl::SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  sdl::SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  sdl::SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

// Mesa's driver opened on a worker while SDL video starts, for SDL's own context (see
// MesaDriver.h).
class GlDriverWarmUp {
 public:
  void start() {
    if (started_) return;
    started_ = true;
    try {
      thread_ = std::thread([] {
        keepMesaDriverLoaded("libGLX_mesa.so.0", "__glx_Main");
        // SDL's context comes from EGL when it can (see startVideo).
        keepMesaDriverLoaded("libEGL_mesa.so.0", "__egl_Main");
      });
    } catch (const std::system_error&) {
      // No thread to be had: the context loads the driver itself, as it would anyway.
    }
  }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  ~GlDriverWarmUp() { finish(); }

 private:
  bool started_ = false;
  std::thread thread_;
};

GlDriverWarmUp& glDriverWarmUp() {
  static GlDriverWarmUp w;
  return w;
}

// On X11 the window's context is made ahead of the window (EglWindowContext), unless the
// environment asks SDL for another video driver or for GLX.
bool earlyContextWanted() {
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* forceEgl = std::getenv("SDL_VIDEO_X11_FORCE_EGL");
  const char* visual = std::getenv("SDL_VIDEO_X11_WINDOW_VISUALID");  // SDL would not use the default
  return display && *display && (!driver || !*driver || std::strcmp(driver, "x11") == 0) &&
         !(forceEgl && std::strcmp(forceEgl, "0") == 0) && !(visual && *visual);
}

// The context started beside the first SDL video start, for the first window to take. One
// never taken is left to the end of the process: closed from a static destructor, it would
// call into Mesa after Mesa's own exit handler has let its displays go. Its worker is waited
// for before the program ends (settleVideoStart): one still making the context during the
// exit read the display libraries' freed memory, and under the sanitizers hung the process.
EglWindowContext*& earlyContext() {
  static EglWindowContext* early = nullptr;
  return early;
}

// SDL video starts once per process and stays up: quitting it unloads the display
// libraries (whose buffers the leak checker would then find unreachable), and each test
// engine would pay for starting it again.
bool startVideo(std::string& error) {
  static int state = -1;  // -1 not tried, 0 failed, 1 running
  static std::string why;
  if (state < 0) {
    if (!sdl::load(why)) {
      state = 0;
    } else {
      withoutBusAutolaunch();  // before the worker starts: setenv is not safe beside getenv
      // The worker holds the dynamic loader's lock as long as loading the driver takes
      // (docs/costs.md). SDL's video start loaded and unloaded libdbus (its first subsystem
      // looks for
      // D-Bus) and read the environment's locale, whose character set glibc looked up
      // behind a lock held as long, while the worker loaded: both are done before the
      // worker starts. Only the character type category is read, and put back at once, so
      // that no other thread parses a number in a changed locale meanwhile.
      sdl::SDL_InitSubSystem(SDL_INIT_EVENTS);
      if (const char* current = std::setlocale(LC_CTYPE, nullptr)) {
        const std::string saved = current;
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_CTYPE, saved.c_str());
      }
      if (earlyContextWanted()) {
        earlyContext() = new EglWindowContext();
        earlyContext()->start();
      } else {
        glDriverWarmUp().start();
      }
      // On X11 the context comes from EGL: through GLX, and the driver matching their
      // lists of framebuffer configurations, the window took longer on llvmpipe.
      // Asked before video starts, or SDL has set GLX up already. SDL_VIDEO_X11_FORCE_EGL
      // in the environment still decides.
      sdl::SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
      state = sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
      if (!state) why = sdl::SDL_GetError();
    }
  }
  error = why;
  return state == 1;
}

// Should EGL fail on X11 after all (no libEGL, or one with no vendor), video restarts on
// GLX, as it was before EGL was asked for (see startVideo).
SDL_Window* openWindow(const WindowSettings& settings, Uint32 flags, SDL_GLContext& context) {
  glDriverWarmUp().finish();  // the context would wait for the loader's lock anyway
  const char* driver = sdl::SDL_GetCurrentVideoDriver();
  const bool eglOnX11 = driver && std::strcmp(driver, "x11") == 0 && !std::getenv("SDL_VIDEO_X11_FORCE_EGL");
  for (int attempt = 0; attempt < (eglOnX11 ? 2 : 1); ++attempt) {
    if (attempt == 1) {
      // SDL keeps the loader it chose until video is started again.
      sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
      sdl::SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
      if (sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
      setContextAttributes(0);
    }
    if (SDL_Window* w = sdl::SDL_CreateWindow(settings.title.c_str(), windowX(settings), windowY(settings),
                                              settings.width, settings.height, flags)) {
      if ((context = sdl::SDL_GL_CreateContext(w))) return w;
      sdl::SDL_DestroyWindow(w);
    }
  }
  return nullptr;
}

// A window for the context made ahead of it (see earlyContext); null, with nothing left
// open, when that cannot be had: the window then comes from SDL with a context of SDL's.
SDL_Window* openEglWindow(const WindowSettings& settings, Uint32 flags, std::unique_ptr<EglWindowContext>& out) {
  static bool unavailable = false;  // no context from EGL to be had: not asked for again
  std::unique_ptr<EglWindowContext> context(std::exchange(earlyContext(), nullptr));
  const char* driver = sdl::SDL_GetCurrentVideoDriver();
  if (unavailable || !driver || std::strcmp(driver, "x11") != 0 || !earlyContextWanted()) return nullptr;
  if (!context) {  // a later window: its context is made now
    context = std::make_unique<EglWindowContext>();
    context->start();
  }
  // Without SDL_WINDOW_OPENGL the window has the screen's default visual, the one the
  // context draws to. It is made while the worker may still be making the context, and
  // shown once the context draws to it: one that cannot be used never flashes up.
  SDL_Window* w = sdl::SDL_CreateWindow(settings.title.c_str(), windowX(settings), windowY(settings), settings.width,
                                        settings.height, (flags & ~Uint32(SDL_WINDOW_SHOWN)) | SDL_WINDOW_HIDDEN);
  if (!w) return nullptr;
  std::string error;
  const unsigned long xWindow = x11WindowOf(w);
  if (!context->finish(error)) {
    unavailable = true;
  } else if (!xWindow) {
    error = "not an X11 window";
  } else if (context->attach(xWindow, error)) {
    if (!(flags & SDL_WINDOW_HIDDEN)) sdl::SDL_ShowWindow(w);
    out = std::move(context);
    return w;
  }
  log::info("window: no context from EGL for the window (" + error + "); SDL makes one");
  context->close();  // its surface, if any, before the window
  sdl::SDL_DestroyWindow(w);
  return nullptr;
}

}  // namespace

bool sdlVideoAvailable() {
  static int cached = -1;
  if (cached >= 0) return cached == 1;
  // Without a display server there is nothing to try, and trying can be slow.
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(forced && *forced) && !(x11 && *x11) && !(wayland && *wayland)) {
    cached = 0;
    return false;
  }
  cached = 0;
  std::string error;
  if (startVideo(error)) {
    const char* driver = sdl::SDL_GetCurrentVideoDriver();
    cached = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0 ? 1 : 0;
  }
  return cached == 1;
}

void settleVideoStart() {
  glDriverWarmUp().finish();
  std::string ignored;  // the window that takes the context reads its failure
  if (EglWindowContext* early = earlyContext()) early->finish(ignored);
}

std::unique_ptr<WindowSystem> WindowSystem::create(Engine& engine, const WindowSettings& settings, std::string& error) {
  if (!sdl::load(error)) return nullptr;
  // Touches are fingers of their own; the mouse is finger 0. Neither imitates the other.
  sdl::SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  sdl::SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!startVideo(error)) {
    error = "cannot start SDL video: " + error;
    return nullptr;
  }
  std::unique_ptr<WindowSystem> ws(new WindowSystem());
  WindowSettings placed = settings;
  ws->placementFile_ = settings.placementFile;
  if (ws->placementFile_.empty() && !engine.settings().dataDir.empty())
    ws->placementFile_ = engine.settings().dataDir / "window-placement";
  std::optional<SavedPlacement> saved;
  placedAt() = {};
  if (!ws->placementFile_.empty()) {
    saved = readPlacement(ws->placementFile_);
    const double aspect = double(settings.width) / double(settings.height);
    const WindowRect usable = usableBoundsAround(saved ? saved->rect : WindowRect{});
    if (usable.w > 0 && usable.h > 0) {
      // The frame is not known before the window is shown: place refits once it is.
      const WindowRect r = saved ? keepInside(saved->rect, usable, aspect, {}) : fitPortrait(usable, aspect, {});
      placed.width = r.w;
      placed.height = r.h;
      placedAt() = {true, r.x, r.y};
      ws->intended_ = r;
    }
  }
  const Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (SDL_Window* w = openEglWindow(placed, flags, ws->egl_)) {
    ws->window_ = w;
  } else {
    // The window itself has no samples: antialiasing, when the quality has it, is the
    // renderer's offscreen target, chosen once the context tells what rasterises it.
    setContextAttributes(0);
    SDL_GLContext ctx = nullptr;
    if (SDL_Window* sw = openWindow(placed, flags | SDL_WINDOW_OPENGL, ctx)) {
      ws->window_ = sw;
      ws->context_ = ctx;
    }
  }
  if (!ws->window_) {
    error = std::string("cannot open an OpenGL 3.3 core window: ") + sdl::SDL_GetError();
    return nullptr;
  }
  placedAt() = {};
  ws->place(settings, saved && saved->fullscreen);
  ws->setIcon(!settings.icon.empty() ? settings.icon : engine.settings().contentDir / "icon.png");
  ws->makeCurrent();
  const auto lookup = ws->egl_ ? &EglWindowContext::procAddress : &glLookup;
  auto getString = reinterpret_cast<const unsigned char* (*)(unsigned)>(lookup("glGetString"));
  const unsigned char* name = getString ? getString(GL_RENDERER) : nullptr;
  const std::string rendererName = name ? reinterpret_cast<const char*>(name) : "";
  // A software rasteriser presents by copying, never at a vertical blank, though its EGL
  // accepts a swap interval: such frames are paced by us, as under GLX, which refuses it.
  const bool vsync = settings.vsync && !isSoftwareRasteriser(rendererName);
  ws->vsync_ =
      (ws->egl_ ? ws->egl_->setSwapInterval(vsync ? 1 : 0) : sdl::SDL_GL_SetSwapInterval(vsync ? 1 : 0) == 0) && vsync;
  if (settings.vsync && !ws->vsync_) log::info("window: no vsync on this display; frames are paced to 60 per second");
  ws->quality_ = resolveQuality(settings.quality, rendererName);
  const bool software = isSoftwareRasteriser(rendererName);
  QualityProfile profile = qualityProfile(ws->quality_, software);
  if (ws->quality_ == Quality::High && software)
    profile.smoothEdges = settings.multisamples > 0;  // asked for antialiasing: the cheap kind
  else if (ws->quality_ == Quality::High)
    profile.multisamples = std::max(0, settings.multisamples);
  RendererSettings rs = rendererSettingsFor(profile);
  rs.flushEvery = software ? 16 : 0;
  // Asked for no particular quality, a software rasteriser draws the 3D at what the frame
  // time affords: a phone-sized window has eight times the default one's pixels. Without
  // vsync the time between swaps is the frame's work; with it, waits would read as work.
  rs.adaptiveScale = settings.quality == Quality::Auto && software && !ws->vsync_;
  rs.minSceneRows = settings.minSceneRows;
  if (settings.sceneScale > 0.0f) {
    rs.sceneScale = std::clamp(settings.sceneScale, 0.25f, 1.0f);
    rs.adaptiveScale = false;
  }
  int depthBits = 0;
  rs.windowDepth = !ws->egl_ && sdl::SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits) == 0 && depthBits > 0;
  if (!ws->renderer_.init(lookup, rs, error)) return nullptr;  // destructor closes the window
  sdl::SDL_StopTextInput();  // SDL starts with text input on; it belongs to the keyboard
  ws->updateScreen(engine);
  WindowSystem* raw = ws.get();
  ws->controls_ = std::make_unique<DesktopControls>();
  ws->controls_->onToggleFullscreen = [raw] { raw->toggleFullscreen(); };
  if (KeyboardService* keyboards = KeyboardService::of(engine))
    keyboards->setOpener([raw, alive = std::weak_ptr<bool>(ws->alive_)](const KeyboardRequest& r) {
      return alive.lock() ? raw->openKeyboard(r) : nullptr;
    });
  const WindowRect r = ws->rect();
  log::info("window: " + std::to_string(engine.screen().width) + "x" + std::to_string(engine.screen().height) +
            " pixels (" + std::to_string(r.w) + "x" + std::to_string(r.h) + " points), " + rendererName + ", quality " +
            describe(ws->quality_, profile));
  return ws;
}

WindowSystem::~WindowSystem() {
  if (window_ && !placementFile_.empty()) noteWindowedRect();  // events not taken yet included
  if (window_ && !placementFile_.empty() && windowed_.w > 0 &&
      !writePlacement(placementFile_, {windowed_, fullscreen()}))
    log::warning("window: cannot remember the window's place in " + placementFile_.string());
  unplugVirtualGamepad();
  controls_.reset();  // its controllers before SDL's
  if (auto kb = keyboard_.lock()) kb->finish(ScreenKeyboard::Status::LostFocus);
  if (egl_ || context_) {
    makeCurrent();
    renderer_.shutdown();
    if (egl_) egl_->close();  // its surface before the window
    if (context_) sdl::SDL_GL_DeleteContext(context_);
  }
  if (window_) sdl::SDL_DestroyWindow(asWindow(window_));
}

glm::ivec2 WindowSystem::drawableSize() const {
  int w = 0, h = 0;
  sdl::SDL_GL_GetDrawableSize(asWindow(window_), &w, &h);
  return {w, h};
}

void WindowSystem::setSize(int width, int height) { sdl::SDL_SetWindowSize(asWindow(window_), width, height); }

WindowRect WindowSystem::rect() const {
  WindowRect r;
  sdl::SDL_GetWindowPosition(asWindow(window_), &r.x, &r.y);
  sdl::SDL_GetWindowSize(asWindow(window_), &r.w, &r.h);
  return r;
}

bool WindowSystem::fullscreen() const {
  return (sdl::SDL_GetWindowFlags(asWindow(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowSystem::toggleFullscreen() {
  const bool to = !fullscreen();
  if (to) noteWindowedRect();
  if (sdl::SDL_SetWindowFullscreen(asWindow(window_), to ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    log::info(std::string("window: cannot change to or from fullscreen (") + sdl::SDL_GetError() + ")");
}

float WindowSystem::pixelsPerPoint() const {
  int w = 0, h = 0;
  sdl::SDL_GetWindowSize(asWindow(window_), &w, &h);
  return w > 0 ? float(drawableSize().x) / float(w) : 1.0f;
}

void WindowSystem::noteWindowedRect() {
  const Uint32 f = sdl::SDL_GetWindowFlags(asWindow(window_));
  if (f & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_HIDDEN)) return;
  const WindowRect r = rect();
  if (r.w > 0 && r.h > 0) windowed_ = r;
}

void WindowSystem::place(const WindowSettings& settings, bool savedFullscreen) {
  SDL_Window* w = asWindow(window_);
  // The player resizes within the portrait shape, down to half the reference size.
  keepAspectOnX11(w, settings.width, settings.height);
  sdl::SDL_SetWindowMinimumSize(w, std::max(1, settings.width / 2), std::max(1, settings.height / 2));
  if (placementFile_.empty()) return;
  aspect_ = double(settings.width) / settings.height;
  windowed_ = rect();
  // The window manager's frame may be known only some frames after the window shows: it is
  // looked for over the first two seconds of polls (pollInput).
  frameChecks_ = fitFrame() ? 0 : 120;
  if (savedFullscreen) toggleFullscreen();
}

bool WindowSystem::fitFrame() {
  SDL_Window* w = asWindow(window_);
  if (fullscreen()) return false;
  FrameBorders b;
  if (sdl::SDL_GetWindowBordersSize(w, &b.top, &b.left, &b.bottom, &b.right) != 0 ||
      (b.top | b.left | b.bottom | b.right) == 0)
    return false;
  // A frame that reaches past the usable area (a title bar under a panel or off the screen,
  // the bottom under the task bar) is brought inside, shrunk in the same shape if need be.
  // From where the content was asked to go: a window manager that puts its frame there
  // pushes the content by the frame, and a remembered place would creep at every start.
  const WindowRect now = rect();
  const WindowRect wanted = intended_.w > 0 ? intended_ : now;
  const WindowRect usable = usableBoundsAround(wanted);
  if (usable.w <= 0 || usable.h <= 0) return true;
  const WindowRect fixed = keepInside(wanted, usable, aspect_, b);
  if (fixed.w != now.w || fixed.h != now.h) sdl::SDL_SetWindowSize(w, fixed.w, fixed.h);
  if (fixed.x != now.x || fixed.y != now.y) sdl::SDL_SetWindowPosition(w, fixed.x, fixed.y);
  windowed_ = fixed;
  return true;
}

void WindowSystem::setIcon(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;  // a content without an icon: the desktop's default one
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  std::shared_ptr<ImageData> image = decodeImage(bytes, error);
  if (!image || image->rgba.empty()) {
    log::warning("window: cannot read the icon " + file.string() + (error.empty() ? "" : ": " + error));
    return;
  }
  SDL_Surface* surface = sdl::SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), image->width, image->height, 32,
                                                                 image->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  sdl::SDL_SetWindowIcon(asWindow(window_), surface);  // SDL copies the pixels
  sdl::SDL_FreeSurface(surface);
}

void WindowSystem::idle(Engine& engine) {
  sdl::SDL_WaitEventTimeout(nullptr, 100);
  pollInput(engine);
}

void WindowSystem::makeCurrent() {
  if (egl_)
    egl_->makeCurrent();
  else
    sdl::SDL_GL_MakeCurrent(asWindow(window_), context_);
}

void WindowSystem::render(Engine& engine) {
  makeCurrent();
  const glm::ivec2 d = drawableSize();
  renderer_.draw(engine, uiDrawList(engine), d.x, d.y);
  if (!pendingShots_.empty()) {
    ImageData shot;
    renderer_.readPixels(d.x, d.y, shot);
    for (const std::string& file : pendingShots_)
      if (writeImagePng(shot, file)) log::info("screenshot written to " + file);
    pendingShots_.clear();
  }
  renderer_.markPass(-1);
  if (egl_)
    egl_->swap();
  else
    sdl::SDL_GL_SwapWindow(asWindow(window_));
  renderer_.markPass(Renderer::PassPresent);
  if (!vsync_) {
    // Without vsync the loop would spin as fast as it can; hold it near 60 frames a second.
    const double elapsed =
        double(sdl::SDL_GetPerformanceCounter() - lastSwap_) / double(sdl::SDL_GetPerformanceFrequency());
    if (lastSwap_) renderer_.noteFrameTime(elapsed * 1000.0, std::max(elapsed, 1.0 / 60.0));
    if (lastSwap_ && elapsed < 1.0 / 60.0) {
      const Uint64 before = sdl::SDL_GetPerformanceCounter();
      sdl::SDL_Delay(static_cast<Uint32>((1.0 / 60.0 - elapsed) * 1000.0));
      engine.addIdleTime(double(sdl::SDL_GetPerformanceCounter() - before) /
                         double(sdl::SDL_GetPerformanceFrequency()));
    }
    lastSwap_ = sdl::SDL_GetPerformanceCounter();
  }
}

bool WindowSystem::capture(Engine& engine, ImageData& out) {
  makeCurrent();
  const glm::ivec2 d = drawableSize();
  renderer_.draw(engine, uiDrawList(engine), d.x, d.y);
  renderer_.readPixels(d.x, d.y, out);
  return d.x > 0 && d.y > 0;
}

bool writeImagePng(const ImageData& image, const std::string& file) {
  std::string error;
  if (image.width <= 0 || image.height <= 0) {
    log::error("cannot write the screenshot " + file + ": empty frame");
    return false;
  }
  if (!writePng(file, image.width, image.height, image.rgba.data(), error)) {
    log::error("cannot write the screenshot " + file + ": " + error);
    return false;
  }
  return true;
}

}  // namespace kw
