/*
 * Builds an OpenGL context through EGL on a worker thread and later ties it to an X11 window.
 * start launches run, which loads the libraries, connects to X, picks a configuration and creates
 * the context, storing each handle as it is obtained. finish joins the worker, and that join is
 * what makes the plain members readable by other threads. attach calls finish, creates the surface
 * and makes the context current; swapping and the swap interval work from then on. close releases
 * whatever exists, including what a failed run left behind.
 */
#include "platform/window/EglWindowContext.h"

#include <cstdio>
#include <system_error>

#include "platform/SharedLibrary.h"
#include "platform/window/MesaDriver.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <EGL/egl.h>
#include <X11/Xlib.h>

namespace kw {
namespace {

namespace egl {
#define KW_EGL_FUNCTIONS(X) \
  X(eglBindAPI)             \
  X(eglChooseConfig)        \
  X(eglCreateContext)       \
  X(eglCreateWindowSurface) \
  X(eglDestroyContext)      \
  X(eglDestroySurface)      \
  X(eglGetConfigAttrib)     \
  X(eglGetDisplay)          \
  X(eglGetError)            \
  X(eglGetProcAddress)      \
  X(eglInitialize)          \
  X(eglMakeCurrent)         \
  X(eglReleaseThread)       \
  X(eglSwapBuffers)         \
  X(eglSwapInterval)        \
  X(eglTerminate)
#define KW_X11_FUNCTIONS(X) \
  X(XCloseDisplay)          \
  X(XDefaultScreen)         \
  X(XDefaultVisual)         \
  X(XOpenDisplay)           \
  X(XVisualIDFromVisual)
// The pointers carry the real functions' names inside this namespace. decltype needs just the
// declaration, so nothing here has to be linked against EGL or X11.
#define KW_DEFINE(name) decltype(&::name) name = nullptr;
KW_EGL_FUNCTIONS(KW_DEFINE)
KW_X11_FUNCTIONS(KW_DEFINE)
#undef KW_DEFINE

bool loadAll(std::string& error) {
  void* lib = openLibrary("libEGL.so.1", error);
  if (!lib) return false;
#define KW_LOAD(name) KW_LOAD_SYMBOL(lib, "libEGL", name)
  KW_EGL_FUNCTIONS(KW_LOAD)
#undef KW_LOAD
  void* x11 = openLibrary("libX11.so.6", error);
  if (!x11) return false;
#define KW_LOAD(name) KW_LOAD_SYMBOL(x11, "libX11", name)
  KW_X11_FUNCTIONS(KW_LOAD)
#undef KW_LOAD
  return true;
}

bool load(std::string& error) {
  static LoadOnce once;
  return once.run(loadAll, error);
}
}  // namespace egl

// Call it straight after the failing call and on the same thread: EGL keeps the last error per
// thread, and reading it resets it. The result looks like "eglInitialize failed (EGL error
// 0x3003)".
std::string eglError(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(egl::eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

EglWindowContext::~EglWindowContext() { close(); }  // close waits for the worker

void EglWindowContext::start() {
  // Does nothing while a worker is unjoined or a display is held, so the handles are not
  // overwritten.
  if (worker_.joinable() || display_) return;
  try {
    worker_ = std::thread(&EglWindowContext::run, this);
  } catch (const std::system_error& e) {
    // Kept for finish, which reports it as it does the worker's own errors.
    error_ = std::string("no thread for the context: ") + e.what();
  }
}

bool EglWindowContext::finish(std::string& error) {
  if (worker_.joinable()) worker_.join();
  if (!ok_) error = error_.empty() ? "EGL context not started" : error_;
  return ok_;
}

// Each early return leaves ok_ false and the reason in error_; the handles stored so far are left
// to close.
void EglWindowContext::run() {
  if (!egl::load(error_)) return;
  keepMesaDriverLoaded("libEGL_mesa.so.0", "__egl_Main");
  Display* x = egl::XOpenDisplay(nullptr);
  if (!x) {
    error_ = "cannot connect to the X display";
    return;
  }
  xDisplay_ = x;
  EGLDisplay display = egl::eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
  if (display == EGL_NO_DISPLAY) {
    error_ = "no EGL display for X11 (no EGL driver installed?)";
    return;
  }
  EGLint major = 0, minor = 0;
  if (!egl::eglInitialize(display, &major, &minor)) {
    error_ = eglError("eglInitialize");
    return;
  }
  // Stored after eglInitialize has succeeded, since close terminates the display it finds here.
  display_ = display;
  // The API is bound per thread and starts as OpenGL ES, so without this the context would not be
  // a desktop OpenGL one.
  if (!egl::eglBindAPI(EGL_OPENGL_API)) {
    error_ = eglError("eglBindAPI");
    return;
  }
  // The window gets the screen's default visual (what SDL gives a window without OpenGL),
  // so the configuration must draw to it. Without depth or samples if there is one: the
  // renderer draws the 3D into targets of its own.
  const VisualID wanted = egl::XVisualIDFromVisual(egl::XDefaultVisual(x, egl::XDefaultScreen(x)));
  // clang-format off
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  // clang-format on
  EGLConfig configs[64];
  EGLint count = 0;
  if (!egl::eglChooseConfig(display, attributes, configs, 64, &count)) {
    error_ = eglError("eglChooseConfig");
    return;
  }
  // config_ takes the first configuration with the wanted visual as a fallback, and the search
  // goes on for one without depth and samples. If the matches have depth 24 and then 0, the second
  // replaces the first.
  void* plainest = nullptr;
  for (EGLint i = 0; i < count && !plainest; ++i) {
    EGLint id = 0, depth = 0, samples = 0;
    egl::eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &id);
    egl::eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
    egl::eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
    // Compared by hand because eglChooseConfig ignores a native visual in its attribute list.
    if (static_cast<VisualID>(id) != wanted) continue;
    if (!config_) config_ = configs[i];
    if (depth == 0 && samples == 0) plainest = configs[i];
  }
  if (plainest) config_ = plainest;
  if (!config_) {
    error_ = "no EGL configuration draws to the screen's default visual";
    return;
  }
  // clang-format off
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  // clang-format on
  EGLContext context = egl::eglCreateContext(display, config_, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    error_ = eglError("eglCreateContext");
    return;
  }
  context_ = context;
  ok_ = true;
  egl::eglReleaseThread();  // the context is made current by the thread that attaches it
}

// May directly follow start, as finish waits. surface_ is set only when everything succeeded;
// after a failure the context remains.
bool EglWindowContext::attach(unsigned long xWindow, std::string& error) {
  if (!finish(error)) return false;
  EGLSurface surface =
      egl::eglCreateWindowSurface(display_, config_, static_cast<EGLNativeWindowType>(xWindow), nullptr);
  if (surface == EGL_NO_SURFACE) {
    error = eglError("eglCreateWindowSurface");
    return false;
  }
  if (!egl::eglMakeCurrent(display_, surface, surface, context_)) {
    error = eglError("eglMakeCurrent");
    egl::eglDestroySurface(display_, surface);
    return false;
  }
  surface_ = surface;
  return true;
}

void EglWindowContext::makeCurrent() {
  if (surface_) egl::eglMakeCurrent(display_, surface_, surface_, context_);
}

void EglWindowContext::swap() {
  if (surface_) egl::eglSwapBuffers(display_, surface_);
}

// Acts on the surface current on the calling thread; without an attached window it returns false.
bool EglWindowContext::setSwapInterval(int interval) { return surface_ && egl::eglSwapInterval(display_, interval); }

// The libraries must have been loaded by a worker first, as the pointer is null until then.
void* EglWindowContext::procAddress(const char* name) { return reinterpret_cast<void*>(egl::eglGetProcAddress(name)); }

// The worker is joined first because it writes these handles. The context is released before it is
// destroyed, as EGL delays destroying what is current. The X connection closes last since the EGL
// display uses it.
void EglWindowContext::close() {
  if (worker_.joinable()) worker_.join();
  if (display_) {
    egl::eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) egl::eglDestroySurface(display_, surface_);
    if (context_) egl::eglDestroyContext(display_, context_);
    egl::eglTerminate(display_);
    egl::eglReleaseThread();
  }
  if (xDisplay_) egl::XCloseDisplay(static_cast<Display*>(xDisplay_));
  // With the handles cleared, a second call finds nothing to release.
  surface_ = context_ = config_ = display_ = xDisplay_ = nullptr;
  ok_ = false;
}

}  // namespace kw
