#pragma once
// A scenario drives a run with timed actions (see docs/scenarios.md): fingers down, move
// and up at screen pixels, presses of buttons at scene paths, pause, resume, quit, the
// internet switched on or off, waits, screenshots. Times are seconds of unscaled
// (simulated) time since the start, or frame numbers. A recording (`--record`) is a
// scenario that also carries the run's start (seed, screen, preferences, options) and
// every frame's time step.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace kw {

struct ScenarioAction {
  double at = 0.0;     ///< s since start
  int64_t frame = -1;  ///< frame number it runs in; -1: by `at`
  std::string kind;    ///< "finger_down", "press", ...
  int finger = 0;
  glm::vec2 position{0};  ///< px; width and height for "screen"
  bool hasPosition = false;
  std::string path;   ///< button path, or file for a screenshot
  bool flag = false;  ///< reachable for "internet"
  std::string text;   ///< line written by "log"
};

/// What a run starts from, as a recording writes it: replaying it needs the same.
struct ScenarioStart {
  std::optional<uint32_t> seed;
  std::optional<glm::ivec2> screen;  ///< px, once the window (if any) was open
  std::string content;               ///< the content's checksum (contentChecksum)
  bool hasPreferences = false;
  std::vector<std::pair<std::string, Preferences::Value>> preferences;
  std::vector<std::string> extensions;  ///< extension flags given
  std::optional<bool> devBuild;
  std::string config;  ///< the --config object's JSON text; empty: none
  // The device as the game sees it; empty: this machine's.
  std::string deviceId;
  std::string advertisingId;
  std::string language;  ///< AppInfo::systemLanguage
};

class Scenario final : public EngineSystem {
 public:
  /// Reads a scenario file; false with `error` naming the action at fault.
  bool load(const std::string& file, std::string& error);
  bool parse(std::string_view text, std::string& error);
  bool finished() const { return next_ >= actions_.size(); }
  const std::vector<ScenarioAction>& actions() const { return actions_; }
  const std::optional<ScenarioStart>& start() const { return start_; }
  /// Each frame's clock time, when the scenario fixes it (recordings do); else empty.
  const std::vector<float>& frameTimes() const { return frameTimes_; }
  /// Called with each action run that acts on the game other than through the input
  /// ("press", "log"): a recorder of the run writes them down.
  void onRun(std::function<void(Engine&, const ScenarioAction&)> fn) { onRun_ = std::move(fn); }
  /// Extra actions that other systems provide ("screenshot" comes with the window).
  using Handler = std::function<bool(Engine&, const ScenarioAction&)>;
  void setHandler(const std::string& kind, Handler h) { handlers_[kind] = std::move(h); }

  void pollInput(Engine& engine) override;

 private:
  void run(Engine& engine, const ScenarioAction& a);
  std::vector<ScenarioAction> actions_;
  std::optional<ScenarioStart> start_;
  std::vector<float> frameTimes_;
  std::function<void(Engine&, const ScenarioAction&)> onRun_;
  std::map<std::string, Handler> handlers_;
  size_t next_ = 0;
};

/// Writes the snapshot of a run: frames, time, scene tree, each system's part, preferences,
/// log lines. What the application quit takes away (the scene tree, the systems' parts of that
/// moment, such as the sounds playing), taken just before it, as encoded JSON values.
struct RunSnapshot {
  std::string scene;
  StateParts systems;
};
RunSnapshot snapshotBeforeQuit(Engine& engine);
/// The dump: the snapshot, then what is known after the quit (the systems' parts of that
/// moment, such as the haptics played; the preferences it saved; every log line).
std::string stateDumpJson(Engine& engine, const RunSnapshot& snapshot);
bool writeStateDump(Engine& engine, const RunSnapshot& snapshot, const std::string& file, std::string& error);

}  // namespace kw
