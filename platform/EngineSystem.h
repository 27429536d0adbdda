#pragma once
// A service the frame loop drives: physics, window and rendering, audio, UI input. Each
// hook runs at its phase of the frame (see docs/frame.md); systems run in the order added.
#include <string>
#include <utility>
#include <vector>

namespace kw {

class Engine;

/// When the state dump (docs/scenarios.md) asks: just before the application quit, for what
/// the quit takes away (sounds playing), or after it (what the quit left behind).
enum class DumpMoment { BeforeQuit, AfterQuit };
/// Members of the state dump, in order: a name and its encoded JSON value.
using StateParts = std::vector<std::pair<std::string, std::string>>;

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// After the behaviours' fixed updates, once per fixed step.
  virtual void fixedStep(Engine&, float /*step seconds*/) {}
  /// Input phase: producers queue pointer events (window, scenario).
  virtual void pollInput(Engine&) {}
  /// Input phase, after the events of the frame were committed: consumers (UI, gestures).
  virtual void processInput(Engine&) {}
  virtual void render(Engine&) {}
  /// After end-of-frame destruction.
  virtual void endFrame(Engine&) {}
  virtual void applicationPause(Engine&, bool /*paused*/) {}
  /// In place of a frame while the engine is suspended (a hidden window): a system that
  /// must go on meanwhile does its part here (the window waits for its events, the HTTP
  /// client pumps its transfers).
  virtual void idle(Engine&) {}
  virtual void applicationQuit(Engine&) {}
  /// Adds this system's members of the state dump taken at `moment`; most systems have none.
  /// The dump knows no system: each writes its own part.
  virtual void dumpState(Engine&, DumpMoment, StateParts&) {}
};

}  // namespace kw
