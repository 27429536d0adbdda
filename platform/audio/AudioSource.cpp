/*
 * Plays one main clip and a list of one-shots for a scene object, each kept as an AudioVoice.
 * play() and playOneShot() set up a voice and start it with the gain and direction of that moment.
 * The audio system then calls advance() each frame the application is not paused, which moves the
 * time on, sends fresh parameters and removes ended voices. Where the output gives no handle, the
 * same voice lives on with its time counted here.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/audio/AudioSystem.h"

namespace kw {

/// Roll-off modes are written by name in content ("Linear"); their numbers are accepted too.
template <>
struct FieldCodec<AudioRolloffMode> {
  // When nothing matches, `out` keeps its value and the error quotes what was found.
  static bool read(JsonView in, AudioRolloffMode& out, LoadContext&, std::string& err) {
    for (AudioRolloffMode m : {AudioRolloffMode::Logarithmic, AudioRolloffMode::Linear, AudioRolloffMode::Custom}) {
      if ((in.isString() && in.asString() == rolloffModeName(m)) ||
          (in.isInteger() && in.asInt() == static_cast<int>(m))) {
        out = m;
        return true;
      }
    }
    err = "expected a roll-off mode \"Logarithmic\", \"Linear\" or \"Custom\", found " + in.dump();
    return false;
  }
};

KW_REGISTER_COMPONENT(AudioSource) {
  type.field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("pitch", &AudioSource::pitch)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("mute", &AudioSource::mute)
      .field("spatialBlend", &AudioSource::spatialBlend)
      .field("minDistance", &AudioSource::minDistance)
      .field("maxDistance", &AudioSource::maxDistance)
      .field("rolloffMode", &AudioSource::rolloffMode);
}

AudioDevice* AudioSource::device() const { return system_ ? system_->device() : nullptr; }
bool AudioSource::applicationPaused() const { return system_ && system_->paused(); }

void AudioSource::onEnable() {
  system_ = engine().system<AudioSystem>();
  if (system_) system_->addSource(*this);
  // Read even when nothing plays, so position() is right before the first audio update.
  position_ = transform().position();
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() {
  // A disabled source is silent, and its voices must not outlive its registration.
  stop();
  // stop() has to come before this: endVoice() reaches the device through system_.
  if (system_) system_->removeSource(*this);
  system_ = nullptr;
}

void AudioSource::play() {
  if (!isActiveAndEnabled()) {
    log::warning("audio: cannot play a disabled audio source", this);
    return;
  }
  // Dropping an AudioVoice does not free its output voice, so it is ended before the reset.
  if (main_) endVoice(*main_);
  main_.reset();
  if (!clip) return;
  main_.emplace();
  main_->clip = clip;
  startVoice(*main_, loop);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> other, float volumeScale) {
  if (!isActiveAndEnabled()) {
    log::warning("audio: cannot play a disabled audio source", this);
    return;
  }
  if (!other) {
    log::warning("audio: playOneShot was given no clip", this);
    return;
  }
  AudioVoice& v = oneShots_.emplace_back();
  v.clip = std::move(other);
  v.oneShot = true;
  // There is no upper bound here, but paramsFor() caps the product: volume 0.5 at scale 3 gives 1.
  v.volumeScale = std::max(0.0f, volumeScale);
  startVoice(v, false);
}

void AudioSource::pause() {
  reconcile();
  auto pauseVoice = [this](AudioVoice& v) {
    // Set without a handle too, since advance() holds the time of a silent voice by this flag.
    v.paused = true;
    if (v.handle && device()) device()->setPaused(v.handle, true);
  };
  if (main_) pauseVoice(*main_);
  for (auto& v : oneShots_) pauseVoice(v);
}

void AudioSource::unPause() {
  reconcile();
  auto resume = [this](AudioVoice& v) {
    v.paused = false;
    // During an application pause only the flag changes; AudioSystem::applicationPause() reads it
    // on resume and restarts the voice.
    if (v.handle && device() && !applicationPaused()) device()->setPaused(v.handle, false);
  };
  if (main_) resume(*main_);
  for (auto& v : oneShots_) resume(v);
}

void AudioSource::stop() {
  if (main_) endVoice(*main_);
  main_.reset();
  for (auto& v : oneShots_) endVoice(v);
  oneShots_.clear();
}

bool AudioSource::isPlaying() const {
  if (applicationPaused()) return false;
  if (const AudioVoice* v = clipVoice(); v && !v->paused) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [](const AudioVoice& v) { return !v.paused; });
}

bool AudioSource::isPaused() const {
  if (const AudioVoice* v = clipVoice(); v && v->paused) return true;
  // isPlaying() can be true as well, when a one-shot starts after pause().
  return std::any_of(oneShots_.begin(), oneShots_.end(), [](const AudioVoice& v) { return v.paused; });
}

double AudioSource::time() const {
  const AudioVoice* v = clipVoice();
  return v ? v->time : 0.0;
}

const AudioVoice* AudioSource::clipVoice() const {
  // A clip replaced since play() no longer counts, even before the next audio update.
  return main_ && main_->clip == clip ? &*main_ : nullptr;
}

void AudioSource::reconcile() {
  if (main_ && main_->clip != clip) {
    // clipVoice() merely hides a replaced clip; here its output voice is freed.
    endVoice(*main_);
    main_.reset();
  }
}

VoiceParams AudioSource::paramsFor(AudioVoice& voice, bool looping) {
  VoiceParams p;
  p.pitch = std::max(pitch, 0.0f);
  p.loop = looping;
  const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
  const glm::vec3 listenerPos = system_ ? system_->listenerPosition() : glm::vec3(0.0f);
  const glm::quat listenerRot = system_ ? system_->listenerRotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec3 offset = position_ - listenerPos;
  const float distance = glm::length(offset);
  const float fade = rolloffGain(rolloffMode, distance, minDistance, maxDistance);
  // The blend moves the factor from 1 towards the roll-off: fade 0.25 at blend 0.5 gives 0.625,
  // and volume 0.8 makes that 0.5.
  float gain = std::clamp(volume, 0.0f, 1.0f) * voice.volumeScale * (1.0f + (fade - 1.0f) * blend);
  if (mute) gain = 0.0f;
  voice.gain = std::clamp(gain, 0.0f, 1.0f);
  p.gain = voice.gain;
  // Direction in listener space, pulled towards straight ahead as the source gets more 2D.
  const glm::vec3 ahead(0.0f, 0.0f, 1.0f);
  // Closer than 0.1 mm the offset has no usable direction, so the sound is placed ahead.
  glm::vec3 local = distance > 1e-4f ? glm::inverse(listenerRot) * (offset / distance) : ahead;
  glm::vec3 mixed = ahead + (local - ahead) * blend;
  // A source straight behind at blend 0.5 mixes to a zero vector, which cannot be normalized; its
  // unmixed direction is used then.
  p.direction = glm::length(mixed) > 1e-4f ? glm::normalize(mixed) : local;
  return p;
}

void AudioSource::startVoice(AudioVoice& voice, bool looping) {
  // The object may have moved since the last advance(), and the first parameters must match where
  // it is now.
  position_ = transform().position();
  VoiceParams p = paramsFor(voice, looping);
  if (AudioDevice* d = device()) {
    voice.handle = d->start(voice.clip, p);
    // A voice started during an application pause is held at once and released by the system on
    // resume.
    if (voice.handle && applicationPaused()) d->setPaused(voice.handle, true);
  }
}

void AudioSource::endVoice(AudioVoice& voice) {
  if (voice.handle && device()) device()->stop(voice.handle);
  // With the handle cleared, ending the voice again does nothing.
  voice.handle = 0;
}

void AudioSource::advance(double seconds) {
  reconcile();
  position_ = transform().position();
  const double rate = std::max(pitch, 0.0f);
  AudioDevice* d = device();
  // Returns false when the voice has ended.
  auto step = [&](AudioVoice& v, bool looping) {
    if (d && v.handle) {
      // A paused voice is not asked whether it has finished, so it stays until resumed or stopped.
      if (!v.paused && d->finished(v.handle)) return false;
      // The output's own position is the clock here; `seconds` counts only for voices without a
      // handle.
      v.time = d->offset(v.handle);
      d->update(v.handle, paramsFor(v, looping));
      return true;
    }
    // Called for its side effect: it refreshes voice.gain, which AudioSystem::playing() reports.
    paramsFor(v, looping);
    if (v.paused) return true;
    const double length = v.clip ? v.clip->length() : 0.0;
    v.time += seconds * rate;
    // The small tolerance lets frame steps that add up to a hair below the length count as the
    // end.
    if (v.time + 1e-9 >= length) {
      // A clip of zero length ends even when looping, which also keeps the fmod below from
      // dividing by zero.
      if (!looping || length <= 0.0) return false;
      // The overshoot is kept so the loop stays in time: 2.2 s into a 2 s clip becomes 0.2 s.
      v.time = std::fmod(v.time, length);
    }
    return true;
  };
  if (main_ && !step(*main_, loop)) {
    endVoice(*main_);
    main_.reset();
  }
  for (auto it = oneShots_.begin(); it != oneShots_.end();) {
    if (step(*it, false)) {
      ++it;
    } else {
      endVoice(*it);
      it = oneShots_.erase(it);
    }
  }
}

}  // namespace kw
