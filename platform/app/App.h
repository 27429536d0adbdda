#pragma once
// The program: options, engine set-up, the game scene, the frame loop and the exit report.
#include <functional>
#include <string>
#include <vector>

namespace kw {

class Engine;

/// A flag the program adds to the engine's options: when given, `install` runs once the
/// engine (and its window) exists, before the scene loads. Without a flag it runs in every run.
struct AppExtension {
  std::string flag;  ///< "--name", takes no value; empty: always installed
  std::string help;  ///< one usage line, "  --name   what it does\n"
  std::function<void(Engine&)> install;
  bool endsRun = false;  ///< it quits the engine itself: a headless run gets no default length
};

/// Runs knitwalk with command-line arguments; returns the process exit status (2 for bad
/// options).
int runApp(int argc, char** argv, const std::vector<AppExtension>& extensions = {});

}  // namespace kw
