#pragma once
// A bug report in one key: F12 in the window (and, in development builds, a button in the
// screen's top left corner) writes into `reports/<UTC time>/` in the data folder the run as
// a scenario that replays it, a screenshot of the frame, the log and the state dump, and
// says where in an overlay line. The recording is kept from the launch: a replay of the
// last minute alone would need the whole state of that minute's start, so the report
// replays the run from its start and names the frame where its last 60 seconds begin.
#include <filesystem>
#include <glm/glm.hpp>
#include <string>

#include "platform/EngineSystem.h"

namespace kw {

class Recorder;

class BugReport final : public EngineSystem {
 public:
  static constexpr double kSeconds = 60.0;  ///< s of play the report points at

  BugReport(Recorder& recorder, std::filesystem::path dataDir, bool button);

  /// Writes a report at the end of this frame; the screenshot is this frame's.
  void request(Engine& engine);
  /// The folder of the last report written; empty before one.
  const std::filesystem::path& last() const { return last_; }

  void processInput(Engine& engine) override;
  void render(Engine& engine) override;
  void endFrame(Engine& engine) override;

 private:
  bool write(Engine& engine, std::string& error);
  bool onButton(Engine& engine, glm::vec2 position) const;

  Recorder& recorder_;
  std::filesystem::path dataDir_;
  std::filesystem::path pending_;  // the folder of the report asked for this frame
  std::filesystem::path last_;
  bool button_ = false;
  bool buttonDown_ = false;
};

}  // namespace kw
