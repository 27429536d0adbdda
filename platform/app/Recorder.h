#pragma once
// Writes down everything that drives a run, as a scenario that replays it frame for frame
// (docs/scenarios.md): the start (seed, screen, preferences, content checksum, options),
// each frame's clock time, and what entered in each frame's input phase: the fingers
// committed, pause and resume, quit, the internet's reachability, the screen's size, and the
// presses and log lines a scenario played. It watches the engine's state rather than the
// window, so the window, scenarios and any other producer are recorded alike.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/app/Scenario.h"

namespace kw {

class Engine;
struct AppInfo;

/// FNV-1a (64 bits) over the content folder's files, their relative paths and bytes in path
/// order, as 16 hex digits: a replay on other content says so.
std::string contentChecksum(const std::filesystem::path& contentDir);

class Recorder final : public EngineSystem {
 public:
  /// Takes the start now (the preferences as loaded, the seed drawn): add it right after
  /// the engine is made, before any other producer of input.
  Recorder(Engine& engine, ScenarioStart options);

  /// The screen as the first frame will find it (after the window opened).
  void noteScreen(Engine& engine);
  /// An action a scenario ran that reaches the game other than through the input.
  void noteAction(Engine& engine, const ScenarioAction& action);

  void pollInput(Engine& engine) override;
  void processInput(Engine& engine) override;
  void applicationPause(Engine& engine, bool paused) override;
  void endFrame(Engine& engine) override;

  uint64_t frames() const { return frameTimes_.size(); }
  /// The first frame that began at or after `seconds` of recorded clock time.
  uint64_t frameAt(double seconds) const;
  const std::string& contentChecksum() const { return start_.content; }
  void setContentChecksum(std::string checksum) { start_.content = std::move(checksum); }
  /// The recording as scenario JSON; `note` says where it comes from.
  std::string json(const std::string& note) const;
  bool write(const std::filesystem::path& file, const std::string& note, std::string& error) const;

 private:
  struct Recorded {
    ScenarioAction action;
    int64_t frame;
  };
  void add(int64_t frame, ScenarioAction a);

  ScenarioStart start_;
  const AppInfo* app_ = nullptr;  // the engine's, which outlives its systems
  std::vector<float> frameTimes_;
  std::vector<Recorded> actions_;
  // The state as last recorded; a change seen in the input phase is a recorded action.
  bool inInput_ = false;
  bool quit_ = false;
  int reachability_ = 0;
  glm::ivec2 screen_{0};
};

}  // namespace kw
