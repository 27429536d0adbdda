#pragma once
// An OpenGL 3.3 core context from EGL for an X11 window, made before the window exists. A
// worker connects to the display on a connection of its own, initialises EGL (loading the
// driver) and creates the context while SDL video starts on the main thread; the window
// then needs only a surface. Through SDL the same steps came after video had started, one
// after the other.
//
// The X server takes drawing to a window from any client, so the context's own connection
// draws to the window SDL made on its. The surface is destroyed before the window is.
#include <string>
#include <thread>

namespace kw {

class EglWindowContext {
 public:
  EglWindowContext() = default;
  EglWindowContext(const EglWindowContext&) = delete;
  EglWindowContext& operator=(const EglWindowContext&) = delete;
  ~EglWindowContext();

  /// Starts the worker for the display named by DISPLAY.
  void start();
  /// Waits for the worker. True when a context was made; otherwise `error` says why.
  bool finish(std::string& error);
  /// Makes the context current on this thread, drawing to `xWindow`; false with `error`.
  bool attach(unsigned long xWindow, std::string& error);
  void makeCurrent();
  void swap();
  /// Sets the swap interval; false when the display refuses it.
  bool setSwapInterval(int interval);
  /// The address of an OpenGL function.
  static void* procAddress(const char* name);
  /// Destroys the surface, the context and the display connection (safe to call twice).
  void close();

 private:
  void run();

  std::thread worker_;
  bool ok_ = false;
  std::string error_;
  void* xDisplay_ = nullptr;  // Display*
  void* display_ = nullptr;   // EGLDisplay
  void* config_ = nullptr;    // EGLConfig
  void* context_ = nullptr;   // EGLContext
  void* surface_ = nullptr;   // EGLSurface
};

}  // namespace kw
