#pragma once
// Plays the scene's audio sources. With an output device (not headless) they sound through
// OpenAL; otherwise the system runs silent with the same bookkeeping, so what plays, where
// and how loud can be checked anywhere. Playback runs on unscaled time: sounds go on while
// the game's time scale is 0; pausing the application pauses them.
#include <future>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/audio/AudioDevice.h"

namespace kw {

class AudioSource;
class AudioListener;

/// One sound playing somewhere, as listed by AudioSystem::playing().
struct PlayingSound {
  const AudioSource* source = nullptr;
  std::string clip;   ///< clip name
  double time = 0.0;  ///< s into the clip
  float gain = 0.0f;
  bool oneShot = false;
};

class AudioSystem final : public EngineSystem {
 public:
  /// `device` null: the silent output.
  explicit AudioSystem(std::unique_ptr<AudioDevice> device);
  /// An output a worker is opening: the system waits for it when it is first needed (the
  /// first sound played, as a rule frames after the window opened meanwhile).
  explicit AudioSystem(std::future<OpenedOutput> opening);
  ~AudioSystem() override;

  bool silent() const { return device() == nullptr; }
  std::string outputName() const { return device() ? device()->name() : "silent"; }
  AudioDevice* device() const {
    if (opening_.valid()) adopt();
    return device_.get();
  }
  bool paused() const { return paused_; }

  /// The listener heard (the first enabled one), or null: then the world origin hears.
  AudioListener* listener() const { return listeners_.empty() ? nullptr : listeners_.front(); }
  glm::vec3 listenerPosition() const { return listenerPosition_; }
  glm::quat listenerRotation() const { return listenerRotation_; }

  /// Enabled sources, in the order they were enabled.
  const std::vector<AudioSource*>& sources() const { return sources_; }
  /// Every sound not paused, source by source.
  std::vector<PlayingSound> playing() const;

  void endFrame(Engine& engine) override;
  void applicationPause(Engine& engine, bool paused) override;
  /// "audio": the sounds playing just before the quit stops them.
  void dumpState(Engine& engine, DumpMoment moment, StateParts& parts) override;

 private:
  friend class AudioSource;
  friend class AudioListener;
  void addSource(AudioSource& s);
  void removeSource(AudioSource& s);
  void addListener(AudioListener& l);
  void removeListener(AudioListener& l);
  void updateListener();
  void adopt() const;  ///< takes the opened output and logs its lines

  mutable std::future<OpenedOutput> opening_;
  mutable std::unique_ptr<AudioDevice> device_;
  std::vector<AudioSource*> sources_;
  std::vector<AudioSource*> advancing_;  ///< endFrame's copy of sources_
  std::vector<AudioListener*> listeners_;
  glm::vec3 listenerPosition_{0.0f};
  glm::quat listenerRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool paused_ = false;
  bool warnedListeners_ = false;
};

}  // namespace kw
