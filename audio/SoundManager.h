#pragma once
// The SDK's sound service: short effects and one music track, each named by a clip of the
// catalogue. Effects honour the configuration switch and the player's setting, are pooled
// (one source per effect name and caller key, made on first use and kept for the run) and
// throttled per element on scaled time. Music honours its own switch and setting; the ads
// controller pauses and resumes it around full-screen ads.
#include <map>
#include <string>

#include "audio/SoundResourcesManager.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/audio/AudioSource.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class SoundManager : public BaseManager {
 public:
  /// One effect request; fields a PlayEffect form does not take keep these values.
  struct SoundEffectSetup {
    float delta = 0.03f;  ///< s of scaled time before the same element may start again
    std::string key;      ///< caller's key, appended to the effect name
    float volume = 1.0f;  ///< 0..1
    float pitch = 1.0f;
    bool loop = false;                     ///< the source's clip, looping, instead of a one-shot
    kw::Ref<kw::Transform> spacialParent;  ///< set: the source is attached there and plays in 3D
    float spacialMaxDistance = 10.0f;      ///< m
  };

  /// One pooled effect.
  struct SoundElement {
    kw::Ref<kw::AudioSource> audioSource;
    double time = 0.0;  ///< s of scaled time from which the element may start again
  };

  // -- effects (`song` is the clip name) ----------------------------------------------
  void PlayEffect(const std::string& song, float volume = 1.0f, const std::string& key = "", float delta = 0.03f);
  void PlayEffect(const std::string& song, float volume, float pitch, const std::string& key = "", float delta = 0.03f);
  /// Keeps a literal key from choosing the looping form (a pointer converts to bool).
  void PlayEffect(const std::string& song, float volume, float pitch, const char* key, float delta = 0.03f) {
    PlayEffect(song, volume, pitch, std::string(key), delta);
  }
  void PlayEffect(const std::string& song, float volume, float pitch, bool loop, const std::string& key = "",
                  float delta = 0.03f);
  void PlayEffect(const std::string& song, float volume, float pitch, kw::Transform* spacialParent,
                  float spacialMaxDistance, bool loop = false, const std::string& key = "", float delta = 0.03f);

  // The element key below is the effect name followed by the key it was played with.
  /// Pauses / resumes a looping pooled effect.
  void PauseEffect(const std::string& song);
  void UnPauseEffect(const std::string& song);
  void StopEffect(const std::string& song);
  kw::AudioSource* GetEffectAudioSource(const std::string& song);

  // -- music --------------------------------------------------------------------------
  /// Nothing (not even a source) while music is off by switch or setting.
  void PlayMusic(const std::string& song, float volume = 0.5f);
  /// Whatever the settings.
  void PauseMusic();
  /// Only while music is allowed.
  void UnPauseMusic();
  /// Removes the clip: nothing is left to resume.
  void StopMusic();
  /// Pauses or resumes the music source to match the player's music setting.
  void CheckStartStopMusic();

  /// A new child object named `n` (or after T) carrying a T.
  template <class T>
  T* AddSceneObject(const std::string& n = "");

  // -- inspection ---------------------------------------------------------------------
  SoundResourcesManager* resources() const { return _rc.get(); }
  kw::AudioSource* musicSource() const { return _audioSourceMusics.get(); }
  const std::map<std::string, SoundElement>& effects() const { return _effects; }

 protected:
  void awake() override;

 private:
  void _PlayEffect(const std::string& song, const SoundEffectSetup& setup);
  bool CanEffect() const;
  bool CanMusic() const;
  bool MusicSetting() const;
  double Now() const;
  SoundElement* Element(const std::string& elementKey);

  kw::Ref<kw::AudioSource> _audioSourceMusics;
  std::map<std::string, SoundElement> _effects;
  kw::Ref<SoundResourcesManager> _rc;
};

}  // namespace Quorvel::ZezoDuvuz

#include "audio/QvSceneObjectExtensions.h"

template <class T>
T* Quorvel::ZezoDuvuz::SoundManager::AddSceneObject(const std::string& n) {
  return QvSceneObjectExtensions::AddSceneObject<T>(gameObject(), n);
}
