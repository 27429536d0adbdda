#pragma once
// A sound decoded into memory: 16-bit PCM, interleaved when stereo. Effects and music are
// short enough on a phone game to decode once at load instead of streaming; a long Ogg file
// from the resource store decodes on a worker, so loading it does not hold up the start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

namespace kw {

struct AudioClip {
  std::string name;
  int channels = 0;           ///< 1 (mono) or 2 (stereo)
  int frequency = 0;          ///< Hz, sample frames per second
  size_t samples = 0;         ///< sample frames (per channel)
  std::vector<int16_t> data;  ///< samples * channels values, interleaved (see pcm())
  /// What a later decode gives: the values, and why they are silence when the decoder could
  /// not be set up ("" when it decoded).
  struct Decoded {
    std::vector<int16_t> values;
    std::string failure;
  };
  /// Set while a worker decodes the samples; `samples` is then the length the file
  /// declares, and the decoded values are cut or padded with silence to it.
  std::shared_future<Decoded> decoding;
  double length() const { return frequency > 0 ? static_cast<double>(samples) / frequency : 0.0; }  ///< s
  /// The samples: `data`, or the worker's output once it is done (waiting for it). A decode
  /// left to the first reader runs here. A decode that failed is logged here, once: the
  /// readers are on the main thread, which the log belongs to, and workers never log.
  const std::vector<int16_t>& pcm() const;
  /// False while the worker still decodes (a decode left to the first reader is ready).
  bool ready() const {
    return !decoding.valid() || decoding.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
  }

 private:
  mutable bool failureTold_ = false;
};

/// Sounds from content are refused past these: a few kilobytes of Ogg can claim hours of
/// audio, and a rate beyond any device is a damaged header.
constexpr unsigned kMaxSoundRate = 192000;      ///< Hz
constexpr size_t kMaxSoundSamples = 64u << 20;  ///< values (frames * channels): 128 MB, ~11 min of 48 kHz stereo

/// Decodes a RIFF/WAVE file holding 8- or 16-bit PCM, mono or stereo. Null with `error`
/// saying why for anything else or for a damaged file.
std::shared_ptr<AudioClip> decodeWav(const std::vector<uint8_t>& bytes, std::string& error);
/// Decodes an Ogg Vorbis file (mono or stereo). Null with `error` on failure.
std::shared_ptr<AudioClip> decodeOgg(const std::vector<uint8_t>& bytes, std::string& error);
/// The same, but when the file is long and its declared length plausible the samples are
/// decoded on a worker (see `AudioClip::decoding`), or `onDemand` by the first call of
/// pcm(); the headers are checked here, from the pages, and the decoder is set up only by
/// the decode (damaged codebooks found there leave silence of the declared length).
std::shared_ptr<AudioClip> decodeOggLater(std::vector<uint8_t> bytes, std::string& error, bool onDemand = false);
/// Encodes a clip as a 16-bit PCM WAVE file (tools and tests make their sounds with it).
std::vector<uint8_t> encodeWav(const AudioClip& clip);

template <>
struct ResourceTraits<AudioClip> {
  static std::vector<std::string> extensions() { return {".wav", ".ogg"}; }
  static std::shared_ptr<AudioClip> load(const std::filesystem::path& file, std::string_view path, Resources& store,
                                         std::string& error);
};

}  // namespace kw
