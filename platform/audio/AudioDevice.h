#pragma once
// A sound output the audio system drives. Voices are positioned relative to the listener
// (the system does attenuation and listener placement itself), so an output only mixes
// and pans. Without one the system runs silent and keeps time itself.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kw {

struct AudioClip;

struct VoiceParams {
  float gain = 1.0f;   ///< final linear gain, 0..1
  float pitch = 1.0f;  ///< speed factor, > 0
  bool loop = false;
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  ///< listener space, +X right, +Y up, +Z ahead (unit)
};

using VoiceHandle = uint32_t;  ///< 0: no voice

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual std::string name() const = 0;
  /// Starts `clip` from its beginning; 0 when the output has no voice left.
  virtual VoiceHandle start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params) = 0;
  virtual void update(VoiceHandle voice, const VoiceParams& params) = 0;
  virtual void setPaused(VoiceHandle voice, bool paused) = 0;
  /// Ends the voice and frees it.
  virtual void stop(VoiceHandle voice) = 0;
  /// True once a non-looping voice has played to its end.
  virtual bool finished(VoiceHandle voice) = 0;
  /// s into the clip.
  virtual double offset(VoiceHandle voice) = 0;
  /// Frees the memory of clips nothing plays or holds any more.
  virtual void collect() {}
  /// Stops (or restarts) the output itself while the application is paused, so that no
  /// mixer runs for nothing.
  virtual void suspend(bool /*suspended*/) {}
};

/// The default OpenAL output, or null (with an information line) when there is none.
std::unique_ptr<AudioDevice> openOpenAlDevice();

/// An output opened away from the main thread, with the lines it would have logged (the
/// log is the main thread's).
struct OpenedOutput {
  std::unique_ptr<AudioDevice> device;
  std::vector<std::pair<bool, std::string>> notes;  ///< (warning, text), in order
};
/// openOpenAlDevice() for a worker: logs nothing, keeps the lines in the answer.
OpenedOutput openOpenAlOutput();

}  // namespace kw
