#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <system_error>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/Threads.h"
#include "platform/Transform.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"

namespace kw {

KW_REGISTER_SYSTEM(AudioSystem, 20) {
  if (engine.settings().headless) {
    engine.addSystem(std::make_unique<AudioSystem>(std::unique_ptr<AudioDevice>()));
    return;
  }
  // Opening a sound device takes a while (longer with a sound server to ask): a worker does
  // it while the window opens and the scene loads.
  try {
    engine.addSystem(std::make_unique<AudioSystem>(std::async(asyncOrDeferred(), openOpenAlOutput)));
  } catch (const std::system_error&) {
    engine.addSystem(std::make_unique<AudioSystem>(openOpenAlDevice()));
  }
}

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {}

AudioSystem::AudioSystem(std::future<OpenedOutput> opening) : opening_(std::move(opening)) {}

void AudioSystem::adopt() const {
  OpenedOutput out = opening_.get();
  for (const auto& [warning, text] : out.notes) warning ? log::warning(text) : log::info(text);
  device_ = std::move(out.device);
}

AudioSystem::~AudioSystem() {
  if (opening_.valid()) adopt();  // a device still opening is closed like any other
  // Sources still registered (a scene outliving the engine's systems) must not reach back.
  for (AudioSource* s : sources_) {
    s->stop();
    s->system_ = nullptr;
  }
  for (AudioListener* l : listeners_) l->system_ = nullptr;
}

std::vector<PlayingSound> AudioSystem::playing() const {
  std::vector<PlayingSound> out;
  if (paused_) return out;
  auto add = [&](const AudioSource* s, const AudioVoice& v) {
    if (!v.paused) out.push_back({s, v.clip ? v.clip->name : "", v.time, v.gain, v.oneShot});
  };
  for (const AudioSource* s : sources_) {
    if (const AudioVoice* v = s->clipVoice()) add(s, *v);
    for (const AudioVoice& v : s->oneShots()) add(s, v);
  }
  return out;
}

void AudioSystem::updateListener() {
  if (AudioListener* l = listener()) {
    listenerPosition_ = l->transform().position();
    listenerRotation_ = l->transform().rotation();
  }
}

void AudioSystem::endFrame(Engine& engine) {
  updateListener();
  // While the application is paused nothing advances; positions catch up on resume.
  if (!paused_) {
    const double seconds = engine.time().unscaledDeltaTime;
    // A copy, since a source may leave the list as it ends; kept as a member so a steady
    // frame allocates nothing.
    advancing_.assign(sources_.begin(), sources_.end());
    for (AudioSource* s : advancing_) s->advance(seconds);
  }
  if (AudioDevice* d = device()) d->collect();
}

void AudioSystem::applicationPause(Engine&, bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  AudioDevice* d = device();
  if (!d) return;
  if (!paused) d->suspend(false);
  for (AudioSource* s : sources_) {
    // Voices the source itself paused stay paused on resume.
    if (s->main_ && s->main_->handle) d->setPaused(s->main_->handle, paused || s->main_->paused);
    for (AudioVoice& v : s->oneShots_)
      if (v.handle) d->setPaused(v.handle, paused || v.paused);
  }
  if (paused) d->suspend(true);
}

void AudioSystem::addSource(AudioSource& s) {
  if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
}

void AudioSystem::removeSource(AudioSource& s) { std::erase(sources_, &s); }

void AudioSystem::addListener(AudioListener& l) {
  if (std::find(listeners_.begin(), listeners_.end(), &l) != listeners_.end()) return;
  listeners_.push_back(&l);
  if (listeners_.size() > 1 && !warnedListeners_) {
    warnedListeners_ = true;
    log::warning("audio: more than one audio listener is enabled; the first one is heard", &l);
  }
  updateListener();
}

void AudioSystem::removeListener(AudioListener& l) {
  std::erase(listeners_, &l);
  updateListener();
}

void AudioSystem::dumpState(Engine&, DumpMoment moment, StateParts& parts) {
  if (moment != DumpMoment::BeforeQuit) return;
  JsonWriter w;
  w.beginArray();
  for (const PlayingSound& p : playing()) {
    w.beginObject();
    w.key("object");
    w.string(p.source ? p.source->gameObject().path() : std::string());
    w.key("clip");
    w.string(p.clip);
    w.key("time");
    w.number(p.time);
    w.key("gain");
    w.number(p.gain);
    w.key("oneShot");
    w.boolean(p.oneShot);
    w.endObject();
  }
  w.endArray();
  parts.emplace_back("audio", w.str());
}

}  // namespace kw
