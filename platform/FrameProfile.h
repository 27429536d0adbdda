#pragma once
// Where a frame's time goes: each phase of Engine::frame and each system's hooks, kept
// per frame while profiling is on (`knitwalk --profile`), reported as median, p99 and max.
// The buffers are made when profiling starts and reused as a ring, so a profiled frame
// allocates nothing either.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class FrameProfile {
 public:
  enum Phase {
    FixedSteps,   ///< behaviours' fixedUpdate and systems' fixedStep (physics)
    Input,        ///< systems' input hooks, posted callbacks
    Update,       ///< first frames and update
    Callbacks,    ///< delayed callbacks due
    Tweens,       ///< tweens
    LateUpdate,   ///< lateUpdate
    Render,       ///< systems' render hooks (constraints, UI, renderer and swap)
    Destruction,  ///< end-of-frame destruction
    EndFrame,     ///< systems' endFrame
    Save,         ///< preferences flush
    PhaseCount
  };
  using Clock = std::chrono::steady_clock;

  /// Keeps the last `frames` frames.
  explicit FrameProfile(size_t frames = 36000);

  static const char* phaseName(Phase p);

  // -- recording (Engine::frame) ----------------------------------------------------------
  void beginFrame();
  /// Ends the running phase at now and starts the next.
  void endPhase(Phase p);
  /// Adds `seconds` to system `index` in the current frame.
  void addSystem(size_t index, double seconds);
  void endFrame();
  /// Time spent waiting rather than working (frame pacing): left out of the phase, the
  /// system and the frame it falls in, and reported on its own row.
  void addIdle(double seconds);
  /// Idle seconds recorded so far in this frame.
  double idleThisFrame() const { return idleFrame_; }
  /// Names the systems as they are added (index order).
  void setSystemName(size_t index, std::string name);

  // -- reading ----------------------------------------------------------------------------
  struct Stats {
    double medianUs = 0, p99Us = 0, maxUs = 0;
  };
  size_t frames() const { return std::min(recorded_, capacity_); }
  Stats phase(Phase p) const;
  Stats total() const;
  Stats idle() const;
  size_t systemCount() const { return systemNames_.size(); }
  const std::string& systemName(size_t i) const { return systemNames_[i]; }
  Stats system(size_t i) const;
  /// The whole report as printed at exit.
  std::string report() const;

 private:
  Stats stats(const std::vector<float>& ring) const;
  void put(std::vector<float>& ring, float value) const;
  size_t capacity_;
  size_t recorded_ = 0;
  std::array<std::vector<float>, PhaseCount> phases_;  ///< us per frame, ring
  std::vector<float> totals_;
  std::vector<float> idles_;
  double idleFrame_ = 0, idleAtPhaseStart_ = 0;
  std::vector<std::vector<float>> systems_;
  std::vector<float> systemFrame_;  ///< this frame's seconds per system
  std::vector<std::string> systemNames_;
  Clock::time_point frameStart_, phaseStart_;
  mutable std::vector<float> sortScratch_;
};

}  // namespace kw
