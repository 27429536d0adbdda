/*
 * Passes the program's window requests on to the engine's WindowSystem, so callers need only the
 * engine. The system is looked up again at each use and no pointer is kept; without one the
 * functions answer false or do nothing. Screenshots, replay mode and function keys therefore need
 * createWindowSystems to have succeeded first.
 */
#include "platform/app/WindowHooks.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Image.h"
#include "platform/window/WindowSystem.h"

namespace kw {

bool sdlVideoAvailable();  // platform/window/WindowSystem.cpp
void settleVideoStart();   // platform/window/WindowSystem.cpp

bool windowAvailable() { return sdlVideoAvailable(); }

void settleWindowStart() { settleVideoStart(); }

bool createWindowSystems(Engine& engine) { return createWindowSystems(engine, Quality::Auto); }

bool createWindowSystems(Engine& engine, Quality quality) {
  // A repeated call keeps the existing window and still answers true; its `quality` is then
  // ignored.
  if (engine.system<WindowSystem>()) return true;
  std::string error;
  WindowSettings settings;
  settings.quality = quality;
  auto ws = WindowSystem::create(engine, settings, error);
  if (!ws) {
    log::error("window: " + error);
    return false;
  }
  engine.addSystem(std::move(ws));
  return true;
}

std::map<std::string, Scenario::Handler> scenarioHandlers() {
  std::map<std::string, Scenario::Handler> h;
  // The lookup waits until the action runs, so this map can be built before the window exists.
  h["screenshot"] = [](Engine& e, const ScenarioAction& a) {
    WindowSystem* ws = e.system<WindowSystem>();
    if (!ws) {
      log::warning("scenario: screenshots need a window; skipped " + a.path);
      return false;
    }
    ws->requestScreenshot(a.path);
    return true;
  };
  return h;
}

bool takeScreenshot(Engine& engine, const std::string& file) {
  WindowSystem* ws = engine.system<WindowSystem>();
  if (!ws) {
    log::error("cannot write the screenshot " + file + ": no window");
    return false;
  }
  ImageData frame;
  if (!ws->capture(engine, frame)) {
    log::error("cannot write the screenshot " + file + ": empty frame");
    return false;
  }
  // Unlike requestScreenshot, the file is written before returning, so the result covers the write
  // too.
  if (!writeImagePng(frame, file)) return false;
  log::info("screenshot written to " + file);
  return true;
}

bool requestScreenshot(Engine& engine, const std::string& file) {
  WindowSystem* ws = engine.system<WindowSystem>();
  if (ws) ws->requestScreenshot(file);
  // True means only that a window took the request, not that the file was written.
  return ws != nullptr;
}

void setWindowReplaying(Engine& engine, bool on) {
  if (WindowSystem* ws = engine.system<WindowSystem>()) ws->setReplaying(on);
}

bool onFunctionKey(Engine& engine, std::function<void(Engine&, int)> fn) {
  WindowSystem* ws = engine.system<WindowSystem>();
  // Without a window `fn` is dropped, not kept for a later one.
  if (ws) ws->onFunctionKey(std::move(fn));
  return ws != nullptr;
}

}  // namespace kw
