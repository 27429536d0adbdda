#pragma once
// The engine: scene, time, delayed callbacks, tweens, input, resources, preferences and the
// systems (physics, audio, window, services...), driven by one frame loop. Headless runs and tests advance it with a
// fixed simulated frame length, so every run with the same inputs is the same.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/AppInfo.h"
#include "platform/EngineSystem.h"
#include "platform/FrameProfile.h"
#include "platform/Input.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/Scheduler.h"
#include "platform/Time.h"
#include "platform/Tween.h"

namespace kw {

struct EngineSettings {
  std::filesystem::path contentDir;  ///< resource root; empty: no content
  std::filesystem::path dataDir;     ///< user data; empty: preferences stay in memory
  bool headless = true;
  double frameLength = 1.0 / 60.0;   ///< s of simulated time per frame; 0: real clock
  uint32_t seed = 0;                 ///< 0: seeded from the system
  int screenWidth = 1248;            ///< px, until a window reports its size
  int screenHeight = 2688;           ///< px
  int maxFixedStepsPerFrame = 8;     ///< bounds catch-up after a long frame
  std::filesystem::path configFile;  ///< JSON object overriding configuration fields
  std::optional<bool> devBuild;      ///< overrides the build's install mode
};

struct Screen {
  int width = 1248;   ///< px
  int height = 2688;  ///< px
};

class Engine {
 public:
  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine most recently created and still alive (static helpers of scripts use it).
  static Engine* current();

  const EngineSettings& settings() const { return settings_; }
  Scene& scene() { return *scene_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Scheduler& scheduler() { return scheduler_; }
  Tweens& tweens() { return tweens_; }
  Input& input() { return input_; }
  Resources& resources() { return resources_; }
  Preferences& preferences() { return preferences_; }
  AppInfo& app() { return app_; }
  Random& random() { return random_; }
  Screen& screen() { return screen_; }

  // -- systems -----------------------------------------------------------------------
  template <class T>
  T* addSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    systems_.push_back(std::move(system));
    if (profile_) nameSystem(systems_.size() - 1);
    return raw;
  }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // -- frame loop --------------------------------------------------------------------
  /// One frame of `realSeconds` of (real or simulated) clock time.
  void frame(double realSeconds);
  /// One frame of the simulated frame length (or 1/60 s on a real clock).
  void step() { frame(settings_.frameLength > 0 ? settings_.frameLength : 1.0 / 60.0); }
  void runFrames(int frames) {
    for (int i = 0; i < frames && !quitRequested_; ++i) step();
  }
  void runSeconds(double seconds);
  /// Runs `fn` on the main thread at the start of the next frame (outside SDK callbacks).
  void post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

  // -- profiling ---------------------------------------------------------------------
  /// Every system's members of the state dump at `moment`, in system order.
  StateParts stateParts(DumpMoment moment);
  /// Starts (or stops and forgets) timing each phase of every frame and each system.
  void setProfiling(bool on);
  /// The frames timed since profiling started; null when it is off.
  const FrameProfile* profile() const { return profile_.get(); }
  /// Tells the profile that `seconds` of this frame were spent waiting (frame pacing).
  void addIdleTime(double seconds) {
    if (profile_) profile_->addIdle(seconds);
  }
  /// Steady-clock time at the end of the first frame (zero before it).
  std::chrono::steady_clock::time_point firstFrameEnd() const { return firstFrameEnd_; }

  // -- application -------------------------------------------------------------------
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  /// Suspended (the window minimised or hidden, as an app in a phone's background): paused,
  /// and each frame is replaced by the systems' idle hooks, so neither game time, nor the
  /// real clock the game sees, nor rendering runs on. Resuming unpauses.
  void setSuspended(bool suspended);
  bool suspended() const { return suspended_; }
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  /// Application quit: notifies behaviours and systems, saves preferences, destroys the
  /// scene. Runs once; the destructor calls it too.
  void shutdown();

 private:
  void runPosted();
  void nameSystem(size_t index);
  /// Runs `hook` on every system in order, timing each one when profiling.
  template <class Hook>
  void eachSystem(Hook&& hook) {
    FrameProfile* prof = profile_.get();
    for (size_t i = 0; i < systems_.size(); ++i) {
      if (!prof) {
        hook(*systems_[i]);
        continue;
      }
      const auto t0 = FrameProfile::Clock::now();
      const double idle0 = prof->idleThisFrame();
      hook(*systems_[i]);
      prof->addSystem(
          i, std::chrono::duration<double>(FrameProfile::Clock::now() - t0).count() - (prof->idleThisFrame() - idle0));
    }
  }
  EngineSettings settings_;
  Time time_;
  Screen screen_;
  Random random_;
  AppInfo app_;
  Resources resources_;
  Preferences preferences_;
  Input input_;
  Scheduler scheduler_;
  Tweens tweens_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::unique_ptr<FrameProfile> profile_;
  std::chrono::steady_clock::time_point firstFrameEnd_{};
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> runningPosted_;
  double fixedAccumulator_ = 0.0;
  bool paused_ = false;
  bool suspended_ = false;
  double suspendedSeconds_ = 0.0;  ///< clock time spent idle, left out of the next frame
  bool quitRequested_ = false;
  bool shutDown_ = false;
  Engine* previous_ = nullptr;
};

}  // namespace kw
