#pragma once
// A service the frame loop drives: physics, window and rendering, audio, UI input. Each
// hook runs at its phase of the frame (see docs/frame.md); systems run in the order added.
namespace kw {

class Engine;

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
};

}  // namespace kw
