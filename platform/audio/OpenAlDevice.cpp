// The OpenAL Soft output. Every voice is a listener-relative source with distance
// attenuation off: the audio system computes gain and direction itself, so the silent
// output and this one agree on what a source sounds like.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/Log.h"
#include "platform/SharedLibrary.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/OpenAl.h"

// Without a sound device OpenAL Soft and ALSA print errors of their own to stderr; the one
// line of ours ("sound plays silent") says it all. OpenAL Soft reads its log level once, when
// it starts, so it is set here, before main and its threads (setenv is not safe beside
// another thread's getenv). A level set in the environment stays.
[[maybe_unused]] static const bool kQuietOpenAl = ::setenv("ALSOFT_LOGLEVEL", "0", 0) == 0;

extern "C" {
static void kwQuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
}

namespace kw {
namespace {

void quietAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  std::string ignored;
  // Kept loaded, as OpenAL keeps it: the handler must stay set for every later call.
  void* alsa = openLibrary("libasound.so.2", ignored);
  if (auto set = reinterpret_cast<int (*)(Handler)>(librarySymbol(alsa, "snd_lib_error_set_handler")))
    set(&kwQuietAlsaError);
}

class OpenAlDevice final : public AudioDevice {
 public:
  // Takes over both handles, which the destructor releases. The context must already be current,
  // because alDistanceModel acts on the current one.
  OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    const ALCchar* n = al::alcGetString(device_, ALC_DEVICE_SPECIFIER);
    name_ = n ? n : "OpenAL";
    al::alDistanceModel(AL_NONE);
  }
  // The order matters: OpenAL refuses to delete a buffer still attached to a source, and a device
  // cannot be closed while it has a context, so sources go first and the device last.
  ~OpenAlDevice() override {
    al::alcMakeContextCurrent(context_);
    for (auto& [handle, source] : voices_) al::alDeleteSources(1, &source);
    voices_.clear();
    for (auto& [clip, entry] : buffers_) al::alDeleteBuffers(1, &entry.buffer);
    buffers_.clear();
    al::alcMakeContextCurrent(nullptr);
    al::alcDestroyContext(context_);
    al::alcCloseDevice(device_);
  }

  std::string name() const override { return name_; }

  void suspend(bool suspended) override {
    // OpenAL Soft's ALC_SOFT_pause_device: the mixer thread stops until resumed.
    using PauseFn = void (*)(ALCdevice*);
    const char* name = suspended ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT";
    if (auto fn = reinterpret_cast<PauseFn>(al::alcGetProcAddress(device_, name))) fn(device_);
  }

  VoiceHandle start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params) override {
    // 0 means no voice. Handles are counted up before use, so the first one given out is 1.
    if (!clip || (clip->ready() && clip->pcm().empty())) return 0;
    if (!clip->ready()) {
      // Still decoding: the voice keeps time by the clock and sounds from where it has got
      // to once the samples are there, so nothing waits for the decoder.
      const VoiceHandle handle = ++nextHandle_;
      waiting_[handle] = {clip, params, std::chrono::steady_clock::now()};
      return handle;
    }
    const ALuint source = makeSource(clip, params);
    if (!source) return 0;
    al::alSourcePlay(source);
    const VoiceHandle handle = ++nextHandle_;
    voices_[handle] = source;
    return handle;
  }

  void update(VoiceHandle voice, const VoiceParams& params) override {
    if (auto w = waiting_.find(voice); w != waiting_.end()) {
      // Banks the time run so far at the old pitch before the new parameters replace it.
      w->second.settle();
      w->second.params = params;
    }
    // Runs after the parameters are stored, so a source made here starts with the new ones. If the
    // voice is still waiting, source() gives 0 and nothing more happens.
    promote(voice);
    if (ALuint s = source(voice)) apply(s, params);
  }

  void setPaused(VoiceHandle voice, bool paused) override {
    if (auto w = waiting_.find(voice); w != waiting_.end()) {
      w->second.settle();
      w->second.paused = paused;
      return;
    }
    ALuint s = source(voice);
    if (!s) return;
    ALint state = 0;
    // Playing a source that already plays restarts it from the beginning, and playing a stopped
    // one revives it, so each call is made only from the state it is meant for.
    al::alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) al::alSourcePause(s);
    if (!paused && state == AL_PAUSED) al::alSourcePlay(s);
  }

  void stop(VoiceHandle voice) override {
    waiting_.erase(voice);
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    al::alcMakeContextCurrent(context_);
    al::alSourceStop(it->second);
    al::alDeleteSources(1, &it->second);
    voices_.erase(it);
  }

  // A waiting voice ends by the clock, and a looping one does not end until stop(). An unknown or
  // stopped handle counts as finished, while a paused source does not.
  bool finished(VoiceHandle voice) override {
    promote(voice);
    if (auto w = waiting_.find(voice); w != waiting_.end())
      return !w->second.params.loop && w->second.elapsed() >= w->second.clip->length();
    ALuint s = source(voice);
    if (!s) return true;
    ALint state = 0;
    al::alGetSourcei(s, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
  }

  double offset(VoiceHandle voice) override {
    promote(voice);
    if (auto w = waiting_.find(voice); w != waiting_.end()) return w->second.position();
    ALuint s = source(voice);
    if (!s) return 0.0;
    ALfloat seconds = 0.0f;
    al::alGetSourcef(s, AL_SEC_OFFSET, &seconds);
    return seconds;
  }

  // The cache holds clips weakly and so does not keep them alive; this frees the OpenAL copies of
  // those that are gone.
  void collect() override {
    al::alcMakeContextCurrent(context_);
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      // A clip still playing is held by its voice, so an expired one is on no source.
      if (it->second.clip.expired()) {
        al::alDeleteBuffers(1, &it->second.buffer);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  // A voice whose clip is still decoding: its time, kept by the clock.
  struct Waiting {
    std::shared_ptr<AudioClip> clip;
    VoiceParams params;
    std::chrono::steady_clock::time_point since;
    double played = 0.0;  ///< s of the clip played before `since`
    bool paused = false;
    bool noVoice = false;  ///< the output had no voice left: kept by time alone
    // Seconds of clip time, not wrapped for loops. The pitch floor matches the one in apply(), so
    // the clock advances at the rate the source would.
    double elapsed() const {
      const double running =
          paused ? 0.0 : std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
      return played + running * std::max(params.pitch, 0.01f);
    }
    // With a 2 s clip and 5 s elapsed, a loop is at 1 s and a single play stays at 2 s. An empty
    // length returns early because fmod by zero gives NaN.
    double position() const {
      const double length = clip->length();
      const double at = elapsed();
      if (length <= 0.0) return 0.0;
      return params.loop ? std::fmod(at, length) : std::min(at, length);
    }
    // Must run before pitch or pause changes, since elapsed() applies the current values to the
    // whole stretch since `since`. After 2 s at pitch 1 and 1 s at pitch 2 the result is 4 s;
    // without settling it would be 6 s.
    void settle() {
      played = elapsed();
      since = std::chrono::steady_clock::now();
    }
  };

  // Turns a waiting voice into a real source under the same handle once its clip is decoded. A
  // voice that is already past its end, or whose clip came out empty, stays in waiting_ and runs
  // out by time.
  void promote(VoiceHandle voice) {
    auto w = waiting_.find(voice);
    if (w == waiting_.end() || w->second.noVoice || !w->second.clip->ready()) return;
    Waiting& waiting = w->second;
    const double at = waiting.position();
    if (waiting.clip->pcm().empty() || (!waiting.params.loop && at >= waiting.clip->length())) return;
    const ALuint s = makeSource(waiting.clip, waiting.params);
    if (!s) {
      // Keeps later polls from asking for a source again; the voice runs on silently and still
      // finishes on time.
      waiting.noVoice = true;
      return;
    }
    al::alSourcef(s, AL_SEC_OFFSET, static_cast<ALfloat>(at));
    al::alSourcePlay(s);
    // Pausing a source that was never played does nothing, and setPaused() resumes only from
    // AL_PAUSED, so it has to be started first.
    if (waiting.paused) al::alSourcePause(s);
    voices_[voice] = s;
    waiting_.erase(w);
  }

  // A source set to play `clip` (not started); 0 when the output refuses it.
  ALuint makeSource(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params) {
    al::alcMakeContextCurrent(context_);
    ALuint buffer = bufferFor(clip);
    if (!buffer) return 0;
    // Clears any older error, so the check below reports on alGenSources alone.
    al::alGetError();
    ALuint source = 0;
    al::alGenSources(1, &source);
    if (al::alGetError() != AL_NO_ERROR) {
      if (!warnedVoices_) log::warning("audio: the output has no voice left; further sounds play silent");
      warnedVoices_ = true;
      return 0;
    }
    al::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    al::alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    apply(source, params);
    return source;
  }

  struct Buffer {
    std::weak_ptr<AudioClip> clip;
    ALuint buffer = 0;
  };

  // Also makes the context current, so callers can use the returned source at once; 0 for a handle
  // with no source.
  ALuint source(VoiceHandle voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return 0;
    al::alcMakeContextCurrent(context_);
    return it->second;
  }

  // Gives the clip's OpenAL buffer, uploading the samples on first use so that voices of one clip
  // share it. The clip must be ready.
  ALuint bufferFor(const std::shared_ptr<AudioClip>& clip) {
    auto it = buffers_.find(clip.get());
    // A freed clip's address can be reused by a new one: the weak pointer tells them apart.
    if (it != buffers_.end() && !it->second.clip.expired()) return it->second.buffer;
    if (it != buffers_.end()) {
      al::alDeleteBuffers(1, &it->second.buffer);
      buffers_.erase(it);
    }
    al::alGetError();
    ALuint buffer = 0;
    al::alGenBuffers(1, &buffer);
    const ALenum format = clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const std::vector<int16_t>& pcm = clip->pcm();
    // The size is in bytes: 1000 stereo frames are 2000 values, or 4000 bytes. OpenAL copies them.
    al::alBufferData(buffer, format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->frequency);
    if (al::alGetError() != AL_NO_ERROR) {
      al::alDeleteBuffers(1, &buffer);
      log::error("audio: the output refused the clip \"" + clip->name + "\"");
      return 0;
    }
    buffers_[clip.get()] = {clip, buffer};
    return buffer;
  }

  static void apply(ALuint s, const VoiceParams& p) {
    al::alSourcef(s, AL_GAIN, std::clamp(p.gain, 0.0f, 1.0f));
    al::alSourcef(s, AL_PITCH, std::max(p.pitch, 0.01f));
    al::alSourcei(s, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    // OpenAL's listener looks down -Z; our listener space looks down +Z.
    al::alSource3f(s, AL_POSITION, p.direction.x, p.direction.y, -p.direction.z);
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::string name_;
  std::unordered_map<VoiceHandle, ALuint> voices_;
  std::unordered_map<VoiceHandle, Waiting> waiting_;
  // Keyed by address; the weak pointer in the entry decides whether it still belongs to that clip.
  std::unordered_map<const AudioClip*, Buffer> buffers_;
  VoiceHandle nextHandle_ = 0;
  bool warnedVoices_ = false;
};

}  // namespace

OpenedOutput openOpenAlOutput() {
  OpenedOutput out;
  quietAlsa();
  if (std::string why; !al::load(why)) {
    out.notes.emplace_back(false, "audio: no output (" + why + "), sound plays silent");
    return out;
  }
  ALCdevice* device = al::alcOpenDevice(nullptr);
  if (!device) {
    out.notes.emplace_back(false, "audio: no output device, sound plays silent");
    return out;
  }
  ALCcontext* context = al::alcCreateContext(device, nullptr);
  if (!context || !al::alcMakeContextCurrent(context)) {
    if (context) al::alcDestroyContext(context);
    al::alcCloseDevice(device);
    out.notes.emplace_back(true, "audio: cannot start the output device, sound plays silent");
    return out;
  }
  auto opened = std::make_unique<OpenAlDevice>(device, context);
  out.notes.emplace_back(false, "audio: playing on " + opened->name());
  out.device = std::move(opened);
  return out;
}

std::unique_ptr<AudioDevice> openOpenAlDevice() {
  OpenedOutput out = openOpenAlOutput();
  for (const auto& [warning, text] : out.notes) warning ? log::warning(text) : log::info(text);
  return std::move(out.device);
}

}  // namespace kw
