#pragma once
// A sound emitter on a scene object. It plays its `clip` (from the start, looping or not)
// and any number of one-shot clips over it; its world position follows its transform each
// frame. Settings are public fields read every frame, so changes take effect at once.
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Component.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRolloff.h"

namespace kw {

class AudioSystem;

/// One sound a source is playing.
struct AudioVoice {
  std::shared_ptr<AudioClip> clip;
  double time = 0.0;         ///< s into the clip
  float volumeScale = 1.0f;  ///< one-shots: the scale they were played with
  float gain = 0.0f;         ///< linear gain last applied (volume, mute, distance)
  bool oneShot = false;
  bool paused = false;
  VoiceHandle handle = 0;  ///< output voice; 0 on the silent output
};

class AudioSource final : public Component {
 public:
  std::shared_ptr<AudioClip> clip;  ///< what play() plays; replacing it stops the playing clip
  float volume = 1.0f;              ///< 0..1
  float pitch = 1.0f;               ///< playback speed factor; 1 as recorded
  bool loop = false;
  /// Plays `clip` whenever the source becomes enabled. Off by default: sounds here are
  /// started by code, and a source made in code has no clip yet when it is enabled.
  bool playOnAwake = false;
  bool mute = false;           ///< keeps playing (time runs) at zero gain
  float spatialBlend = 0.0f;   ///< 0: 2D (no fading, centred); 1: fully 3D
  float minDistance = 1.0f;    ///< m; full volume within
  float maxDistance = 500.0f;  ///< m; see AudioRolloffMode
  AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;

  /// Plays `clip` from its start (restarting it if it plays); one-shots go on.
  void play();
  /// Plays `other` once over whatever the source plays, at volume * volumeScale.
  void playOneShot(std::shared_ptr<AudioClip> other, float volumeScale = 1.0f);
  /// Pauses everything the source plays; unPause() resumes it where it was.
  void pause();
  void unPause();
  /// Ends everything the source plays.
  void stop();

  /// Something is sounding: the clip or a one-shot, not paused, application not paused.
  bool isPlaying() const;
  bool isPaused() const;
  /// s into the playing clip; 0 when it is not playing.
  double time() const;
  /// The clip playing through play(), or null.
  const AudioVoice* clipVoice() const;
  const std::vector<AudioVoice>& oneShots() const { return oneShots_; }
  /// World position at the last audio update.
  glm::vec3 position() const { return position_; }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class AudioSystem;
  void advance(double seconds);
  /// Drops the playing clip when `clip` was replaced or cleared since it started.
  void reconcile();
  VoiceParams paramsFor(AudioVoice& voice, bool looping);
  void startVoice(AudioVoice& voice, bool looping);
  void endVoice(AudioVoice& voice);
  AudioDevice* device() const;
  bool applicationPaused() const;

  AudioSystem* system_ = nullptr;
  std::optional<AudioVoice> main_;
  std::vector<AudioVoice> oneShots_;
  glm::vec3 position_{0.0f};
};

}  // namespace kw
