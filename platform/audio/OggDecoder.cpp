// Ogg Vorbis decoding through stb_vorbis. Its implementation is compiled here and only
// here: it defines short macros (L, C, R, TRUE) that must not reach other code.
#include <cstdlib>
#include <limits>

#include "platform/audio/AudioClip.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-value"
#include <stb_vorbis.h>
#pragma GCC diagnostic pop

namespace kw {

std::shared_ptr<AudioClip> decodeOgg(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "not an Ogg Vorbis file";
    return nullptr;
  }
  int channels = 0, rate = 0;
  short* output = nullptr;
  const int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &output);
  if (frames < 0 || !output) {
    std::free(output);
    error = "not an Ogg Vorbis file or a damaged one";
    return nullptr;
  }
  if (channels != 1 && channels != 2) {
    std::free(output);
    error = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->channels = channels;
  clip->frequency = rate;
  clip->samples = static_cast<size_t>(frames);
  clip->data.assign(output, output + static_cast<size_t>(frames) * channels);
  std::free(output);
  return clip;
}

}  // namespace kw
