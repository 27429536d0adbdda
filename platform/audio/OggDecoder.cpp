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

namespace {

// The decoder's own allocations all come from one arena that we own: a damaged file makes
// stb_vorbis return early from its set-up and forget what it had allocated, which from our
// arena is freed with the arena. Grown until the header fits, up to a bound.
constexpr size_t kFirstArena = 256 * 1024;
constexpr size_t kMaxArena = 32 * 1024 * 1024;

}  // namespace

std::shared_ptr<AudioClip> decodeOgg(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "not an Ogg Vorbis file";
    return nullptr;
  }
  std::vector<char> arena;
  stb_vorbis* v = nullptr;
  int why = 0;
  for (size_t size = kFirstArena; size <= kMaxArena && !v; size *= 2) {
    arena.assign(size, 0);
    stb_vorbis_alloc alloc{arena.data(), static_cast<int>(arena.size())};
    v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &why, &alloc);
    if (!v && why != VORBIS_outofmem) break;
  }
  if (!v) {
    error = why == VORBIS_outofmem ? "the Ogg Vorbis set-up needs too much memory"
                                   : "not an Ogg Vorbis file or a damaged one";
    return nullptr;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  const int channels = info.channels;
  if (channels != 1 && channels != 2) {
    stb_vorbis_close(v);
    error = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
    return nullptr;
  }
  if (info.sample_rate == 0 || info.sample_rate > kMaxSoundRate) {
    stb_vorbis_close(v);
    error = "unsupported sample rate " + std::to_string(info.sample_rate);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->channels = channels;
  clip->frequency = static_cast<int>(info.sample_rate);
  std::vector<short> block(4096 * static_cast<size_t>(channels));
  for (;;) {
    const int frames =
        stb_vorbis_get_frame_short_interleaved(v, channels, block.data(), static_cast<int>(block.size()));
    if (frames <= 0) break;
    if (clip->data.size() + static_cast<size_t>(frames) * channels > kMaxSoundSamples) {
      stb_vorbis_close(v);
      error = "longer than " + std::to_string(kMaxSoundSamples) + " samples";
      return nullptr;
    }
    clip->data.insert(clip->data.end(), block.begin(), block.begin() + static_cast<size_t>(frames) * channels);
  }
  stb_vorbis_close(v);
  clip->samples = clip->data.size() / static_cast<size_t>(channels);
  return clip;
}

}  // namespace kw
