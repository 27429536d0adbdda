#pragma once
// The program: options, engine set-up, the game scene, the frame loop and the exit report.
namespace kw {

/// Runs knitwalk with command-line arguments; returns the process exit status (2 for bad
/// options).
int runApp(int argc, char** argv);

}  // namespace kw
