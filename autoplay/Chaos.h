#pragma once
// The chaos player: beside the autoplayer, at seeded random moments, it interrupts the play
// in the middle of whatever is going on (a push, a dive, the camera's flight, the door's
// jump, a flight, a craft, a crate breaking, wool in flight) the way a person would: BACK
// then PLAY, the app paused and resumed, a second finger, a drag cut short, the settings
// panel or the inventory opened and closed, a quit and relaunch on the same data folder.
// After each level's start it checks that the start was clean, and it checks that every
// level is won within its time limit. What it finds goes to the log as errors and, with the
// inputs of the run since its last launch, to a scenario file that replays them.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Input.h"
#include "platform/Object.h"

namespace kw {
class GameObject;
}

namespace Quorvel {

/// What outlives one launch of the game inside a chaos run (the program relaunches itself).
struct ChaosRun {
  struct Settings {
    uint64_t seed = 1;
    double levelTimeLimit = 300.0;  ///< s of unscaled play from a level's last (re)start to its win
    double meanGap = 6.0;           ///< s of play between interruptions, on average
    int levels = 0;                 ///< stop once this level number is won; 0: every template once
    std::string failureFolder;      ///< where failure scenarios go; empty: the working folder
  };
  explicit ChaosRun(Settings s) : settings(s), rng(s.seed) {}

  Settings settings;
  std::mt19937_64 rng;
  int launches = 0;
  int interruptions = 0;
  std::map<std::string, int> byKind;  ///< interruptions by kind
  std::map<int, double> played;       ///< s of play per level number since its last (re)start
  std::vector<std::string> failures;
  bool relaunch = false;  ///< the launch ended to be started again
  bool done = false;      ///< every level won (or given up)
};

class Chaos final : public kw::EngineSystem {
 public:
  explicit Chaos(ChaosRun& run) : run_(run) {}

  void pollInput(kw::Engine& engine) override;
  void processInput(kw::Engine& engine) override;

 private:
  enum class Pending { None, Resume, SecondFingerUp, CloseSettings, CloseInventory };

  /// What is going on right now, for choosing the moment and for the report.
  std::string actionNow(kw::Engine& engine) const;
  void interrupt(kw::Engine& engine, const std::string& during);
  void fail(kw::Engine& engine, const std::string& what);
  void scheduleNext(double now);
  void record(double at, const std::string& actionJson);
  void writeScenario(const std::string& file) const;

  ChaosRun& run_;
  double next_ = -1.0;  ///< s, unscaled: the next interruption is due
  Pending pending_ = Pending::None;
  double pendingAt_ = 0.0;
  std::string last_ = "none";  ///< the last interruption and what it cut into
  kw::Ref<kw::GameObject> checkedMap_;
  int level_ = 0;
  double lastFrame_ = 0.0;
  std::vector<std::string> script_;  ///< this launch's inputs as scenario actions
};

}  // namespace Quorvel
