// RIFF/WAVE reading and writing. Only integer PCM is read: it is what sound tools export
// for short effects, and anything else is refused with a reason rather than played as noise.
#include <cstring>
#include <limits>

#include "platform/audio/AudioClip.h"

namespace kw {
namespace {

// The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
// overflow a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

// Walks the chunks up to the first data chunk, then checks the format before allocating anything.
// On failure it returns null with the reason in `error`. The format chunk has to come before the
// data, because the walk stops there.
std::shared_ptr<AudioClip> decodeWav(const std::vector<uint8_t>& bytes, std::string& error) {
  const size_t n = bytes.size();
  const uint8_t* b = bytes.data();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return nullptr;
  }
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  // A whole chunk header must fit, which also keeps `n - body` from wrapping below zero.
  while (pos + 8 <= n) {
    const uint8_t* chunk = b + pos;
    const size_t size = le32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = n - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) {
        error = "damaged format chunk";
        return nullptr;
      }
      format = le16(b + body);
      channels = le16(b + body + 2);
      rate = le32(b + body + 4);
      blockAlign = le16(b + body + 12);
      bits = le16(b + body + 14);
      // The extensible header names the real format in the first two bytes of its GUID.
      if (format == kFormatExtensible && size >= 26) format = le16(b + body + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = b + body;
      // Writers that stream sometimes leave the size unset or too large: keep what is there.
      dataSize = std::min(size, available);
      break;
    }
    // A chunk that claims more than is left has no successor to find.
    if (size > available) break;
    // A 5-byte chunk at 12 has its body at 20, so the next header is at 26.
    pos = body + size + (size & 1);  // chunks are padded to an even length
  }
  if (!haveFormat) {
    error = "no format chunk";
    return nullptr;
  }
  if (format != kFormatPcm) {
    error = "unsupported encoding " + std::to_string(format) + " (only integer PCM is read)";
    return nullptr;
  }
  if (channels != 1 && channels != 2) {
    error = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
    return nullptr;
  }
  if (bits != 8 && bits != 16) {
    error = "unsupported sample size " + std::to_string(bits) + " bits (8 or 16 only)";
    return nullptr;
  }
  // For 16-bit stereo the block must be 2 * 16 / 8 = 4 bytes. This also rules out a zero
  // blockAlign, which the code below divides by.
  if (rate == 0 || rate > kMaxSoundRate || blockAlign != channels * bits / 8) {
    error = "damaged format chunk";
    return nullptr;
  }
  if (!data) {
    error = "no data chunk";
    return nullptr;
  }
  // The limit counts values over both channels, so stereo reaches it in half the time.
  if (static_cast<size_t>(dataSize / blockAlign) * channels > kMaxSoundSamples) {
    error = "longer than " + std::to_string(kMaxSoundSamples) + " samples";
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->channels = channels;
  clip->frequency = static_cast<int>(std::min<uint32_t>(rate, std::numeric_limits<int>::max()));
  // Counts frames, one value per channel, and drops a partial one at the end: 4003 bytes of 16-bit
  // stereo give 1000 frames and 2000 values.
  clip->samples = dataSize / blockAlign;
  const size_t values = clip->samples * channels;
  clip->data.resize(values);
  // Widening to 16 bits maps 0 to -32768, 128 to 0 and 255 to 32512.
  if (bits == 8) {
    // 8-bit WAVE samples are unsigned around 128.
    for (size_t i = 0; i < values; ++i) clip->data[i] = static_cast<int16_t>((data[i] - 128) << 8);
  } else {
    for (size_t i = 0; i < values; ++i) clip->data[i] = static_cast<int16_t>(le16(data + 2 * i));
  }
  return clip;
}

// Writes a 44-byte header and then the samples, always as 16-bit PCM. The data size is therefore
// even and needs no padding byte.
std::vector<uint8_t> encodeWav(const AudioClip& clip) {
  const uint16_t channels = static_cast<uint16_t>(clip.channels);
  const uint32_t dataSize = static_cast<uint32_t>(clip.data.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataSize);
  putTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, hence 36 rather than 44.
  put32(out, 36 + dataSize);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, kFormatPcm);
  put16(out, channels);
  put32(out, static_cast<uint32_t>(clip.frequency));
  // Bytes per second: 44100 Hz stereo gives 176400.
  put32(out, static_cast<uint32_t>(clip.frequency) * channels * 2);
  put16(out, static_cast<uint16_t>(channels * 2));
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataSize);
  for (int16_t v : clip.data) put16(out, static_cast<uint16_t>(v));
  return out;
}

}  // namespace kw
