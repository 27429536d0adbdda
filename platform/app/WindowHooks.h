#pragma once
// Where the window, renderer, audio and UI plug into the program. Headless builds of these
// functions answer "no window".
#include <functional>
#include <map>
#include <string>

#include "platform/app/Scenario.h"
#include "platform/render/RenderQuality.h"

namespace kw {

class Engine;

/// True when a display can be opened (SDL video with a driver other than "dummy").
bool windowAvailable();
/// Waits for the work `windowAvailable` set going for a first window (the driver loading,
/// the context made ahead of the window). A program that ends without opening one calls it
/// first: that work must not run on while the process takes its libraries down.
void settleWindowStart();
/// Adds the window, renderer, UI and audio systems to `engine`; false when it cannot.
bool createWindowSystems(Engine& engine);
/// The same at a chosen rendering quality (auto: by what rasterises the window).
bool createWindowSystems(Engine& engine, Quality quality);
/// Scenario actions that the window systems provide ("screenshot").
std::map<std::string, Scenario::Handler> scenarioHandlers();
/// Writes the current frame as PNG; false with an error line without a window.
bool takeScreenshot(Engine& engine, const std::string& file);
/// Writes the frame drawn in this frame's render phase as PNG; false without a window.
bool requestScreenshot(Engine& engine, const std::string& file);
/// A replay: the window's own input is left out (see WindowSystem::setReplaying).
void setWindowReplaying(Engine& engine, bool on);
/// `fn` runs with n at each press of the function key Fn in the window; false without one.
bool onFunctionKey(Engine& engine, std::function<void(Engine&, int)> fn);

}  // namespace kw
