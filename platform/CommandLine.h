#pragma once
// Command-line options of knitwalk. Unknown options and bad values are reported in one
// line; the program then exits with status 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

struct CommandLine {
  static constexpr double kMaxSeconds = 2147483647.0 / 60.0;  ///< what --frames can count
  bool headless = false;
  std::optional<int> frames;      ///< simulated frames to run
  std::optional<double> seconds;  ///< simulated seconds to run
  std::optional<uint32_t> seed;
  std::string dataDir;
  std::string contentDir;
  std::string configFile;        ///< JSON object of configuration overrides
  std::optional<bool> devBuild;  ///< --dev-build / --store-build override the build's mode
  std::string logLevel;          ///< info, warning, error, off
  std::string logFile;
  std::string scenario;
  std::string dumpState;
  std::string record;                   ///< write the run as a replayable scenario at exit
  bool watch = false;                   ///< read content files again when they change (development builds)
  std::string screenshot;               ///< PNG written after the last frame
  std::string quality = "auto";         ///< rendering quality: auto, low or high
  bool profile = false;                 ///< print each frame phase's cost at exit
  std::vector<std::string> extensions;  ///< extension flags given, in order
  bool help = false;
  bool version = false;

  /// Parses argv; on failure returns nullopt and sets `error`. `extensionFlags` are extra
  /// flags (no value) the program adds on top of the engine's own.
  static std::optional<CommandLine> parse(int argc, const char* const* argv, std::string& error,
                                          const std::vector<std::string>& extensionFlags = {});
  /// `extensionHelp`: lines for the extension flags, appended before --help.
  static std::string usage(const std::string& extensionHelp = "");
};

}  // namespace kw
