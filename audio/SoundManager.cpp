/*
 * Plays effects and one looping music track through audio sources held by child objects. Each
 * public PlayEffect form fills a setup and hands it to _PlayEffect, which checks the switches,
 * finds the clip, throttles by element key and reuses the source kept in _effects. The pause,
 * resume, stop and lookup calls search that same map, so they reach only effects that have been
 * played before. The catalogue made in awake must exist first, since without it each clip lookup
 * ends in a log line.
 */
#include "audio/SoundManager.h"

#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

// Gives null for an unknown name, which both callers log before giving up.
std::shared_ptr<kw::AudioClip> Find(const std::map<std::string, std::shared_ptr<kw::AudioClip>>& clips,
                                    const std::string& name) {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second;
}

}  // namespace

void SoundManager::awake() {
  BaseManager::awake();
  _rc = AddSceneObject<SoundResourcesManager>();
}

// Scaled time: while the game clock stands still, an element with a positive delta keeps refusing
// repeats.
double SoundManager::Now() const { return engine().time().time; }

// A missing manager, configuration or data manager counts as sound off.
bool SoundManager::CanEffect() const {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig || !qv->qvConfig->SoundEffect) return false;
  return qv->dataManager && qv->dataManager->GetSoundEffect();
}

bool SoundManager::MusicSetting() const {
  QVManager* qv = qvManager();
  return qv && qv->dataManager && qv->dataManager->GetSoundMusic();
}

bool SoundManager::CanMusic() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig && qv->qvConfig->SoundMusic && MusicSetting();
}

void SoundManager::PlayEffect(const std::string& song, float volume, const std::string& key, float delta) {
  SoundEffectSetup s;
  s.volume = volume;
  s.key = key;
  s.delta = delta;
  _PlayEffect(song, s);
}

void SoundManager::PlayEffect(const std::string& song, float volume, float pitch, const std::string& key, float delta) {
  SoundEffectSetup s;
  s.volume = volume;
  s.pitch = pitch;
  s.key = key;
  s.delta = delta;
  _PlayEffect(song, s);
}

void SoundManager::PlayEffect(const std::string& song, float volume, float pitch, bool loop, const std::string& key,
                              float delta) {
  SoundEffectSetup s;
  s.volume = volume;
  s.pitch = pitch;
  s.loop = loop;
  s.key = key;
  s.delta = delta;
  _PlayEffect(song, s);
}

void SoundManager::PlayEffect(const std::string& song, float volume, float pitch, kw::Transform* spacialParent,
                              float spacialMaxDistance, bool loop, const std::string& key, float delta) {
  SoundEffectSetup s;
  s.volume = volume;
  s.pitch = pitch;
  s.spacialParent = spacialParent;
  s.spacialMaxDistance = spacialMaxDistance;
  s.loop = loop;
  s.key = key;
  s.delta = delta;
  _PlayEffect(song, s);
}

void SoundManager::_PlayEffect(const std::string& song, const SoundEffectSetup& setup) {
  if (!CanEffect()) return;
  std::shared_ptr<kw::AudioClip> clip = _rc ? Find(_rc->effects, song) : nullptr;
  // Tested before the pool is touched, so an unknown name leaves no element behind.
  if (!clip) {
    kw::log::error("[SOUNDMANAGER] EFFECT NOT FOUND " + song, this);
    return;
  }
  // "Door" played with key "A" is stored as "DoorA", and PauseEffect, StopEffect and the rest need
  // that whole string.
  const std::string elementKey = song + setup.key;
  const double now = Now();
  auto it = _effects.find(elementKey);
  // With delta 0.03, a start at 12.00 s blocks the element until about 12.03 s. A refused call
  // leaves the stored time alone, so a steady stream of requests still gets through at that pace.
  if (it != _effects.end() && now < it->second.time) return;
  if (it == _effects.end()) it = _effects.emplace(elementKey, SoundElement{}).first;
  SoundElement& element = it->second;
  // A source attached to a transform that was destroyed went with it: the element gets a
  // new one under the service.
  if (!element.audioSource) element.audioSource = AddSceneObject<kw::AudioSource>("AudioSourceEffects-" + song);
  element.time = now + setup.delta;

  kw::AudioSource& source = *element.audioSource;
  source.volume = setup.volume;
  source.pitch = setup.pitch;
  // The zero local position puts the source right at the parent, wherever it was before.
  if (kw::Transform* parent = setup.spacialParent.get()) {
    source.transform().setParent(parent, false);
    source.transform().setLocalPosition({0.0f, 0.0f, 0.0f});
    source.maxDistance = setup.spacialMaxDistance;
    source.spatialBlend = 1.0f;
    source.rolloffMode = kw::AudioRolloffMode::Custom;
  }
  // Only the looping branch sets source.loop, which PauseEffect and UnPauseEffect test.
  if (!setup.loop) {
    source.playOneShot(clip);
  } else {
    source.clip = clip;
    source.loop = true;
    source.play();
  }
}

SoundManager::SoundElement* SoundManager::Element(const std::string& elementKey) {
  auto it = _effects.find(elementKey);
  return it == _effects.end() ? nullptr : &it->second;
}

void SoundManager::PauseEffect(const std::string& song) {
  SoundElement* e = Element(song);
  // A key that was never played returns silently here, whereas StopEffect logs it.
  if (!e) return;
  if (e->audioSource && e->audioSource->loop)
    e->audioSource->pause();
  else
    kw::log::error("[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING " + song, this);
}

void SoundManager::UnPauseEffect(const std::string& song) {
  SoundElement* e = Element(song);
  if (!e) return;
  if (e->audioSource && e->audioSource->loop)
    e->audioSource->unPause();
  else
    kw::log::error("[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING " + song, this);
}

void SoundManager::StopEffect(const std::string& song) {
  SoundElement* e = Element(song);
  if (!e) {
    kw::log::error("[SOUNDMANAGER] EFFECT NOT FOUND " + song, this);
    return;
  }
  if (e->audioSource) e->audioSource->stop();
}

kw::AudioSource* SoundManager::GetEffectAudioSource(const std::string& song) {
  SoundElement* e = Element(song);
  if (!e) {
    kw::log::error("[SOUNDMANAGER] EFFECT NOT FOUND " + song, this);
    return nullptr;
  }
  // May still be null, without a log, when the source was destroyed along with its parent.
  return e->audioSource.get();
}

void SoundManager::PlayMusic(const std::string& song, float volume) {
  if (!CanMusic()) return;
  // Made on the first permitted call and reused afterwards. An unknown name further down returns
  // before the source is changed, so the current track plays on.
  if (!_audioSourceMusics) {
    _audioSourceMusics = QvSceneObjectExtensions::AddSceneObject<kw::AudioSource>(gameObject(), "AudioSourceMusics");
    _audioSourceMusics->loop = true;
  }
  std::shared_ptr<kw::AudioClip> clip = _rc ? Find(_rc->musics, song) : nullptr;
  if (!clip) {
    kw::log::error("[SOUNDMANAGER] MUSIC NOT FOUND " + song, this);
    return;
  }
  _audioSourceMusics->clip = clip;
  _audioSourceMusics->volume = volume;
  _audioSourceMusics->play();
}

void SoundManager::PauseMusic() {
  if (_audioSourceMusics) _audioSourceMusics->pause();
}

void SoundManager::UnPauseMusic() {
  // Allowed again only after a fresh check, as the player may have turned music off during the
  // pause.
  if (_audioSourceMusics && CanMusic()) _audioSourceMusics->unPause();
}

void SoundManager::StopMusic() {
  if (_audioSourceMusics) _audioSourceMusics->clip = nullptr;
}

void SoundManager::CheckStartStopMusic() {
  // Without a source nothing starts: turning the setting on does not bring back a track that
  // PlayMusic refused earlier.
  if (!_audioSourceMusics) return;
  if (MusicSetting())
    _audioSourceMusics->unPause();
  else
    _audioSourceMusics->pause();
}

KW_REGISTER_COMPONENT(SoundManager) {}

}  // namespace Quorvel::ZezoDuvuz
