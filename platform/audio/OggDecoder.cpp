// Ogg Vorbis decoding through stb_vorbis. Its implementation is compiled here and only
// here: it defines short macros (L, C, R, TRUE) that must not reach other code.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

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

// The first `count` packets of the file's first logical stream, joined across pages; fewer
// when the pages end or are damaged.
std::vector<std::vector<uint8_t>> firstPackets(const std::vector<uint8_t>& b, size_t count) {
  std::vector<std::vector<uint8_t>> packets(1);
  size_t at = 0;
  bool haveSerial = false;
  uint32_t serial = 0;
  while (packets.size() <= count && at + 27 <= b.size() && std::equal(b.begin() + at, b.begin() + at + 4, "OggS")) {
    const uint32_t pageSerial =
        b[at + 14] | b[at + 15] << 8 | b[at + 16] << 16 | static_cast<uint32_t>(b[at + 17]) << 24;
    const size_t segments = b[at + 26];
    size_t data = at + 27 + segments;
    if (data > b.size()) break;
    const bool ours = !haveSerial || pageSerial == serial;
    haveSerial = true;
    if (ours) serial = pageSerial;
    for (size_t i = 0; i < segments && packets.size() <= count; ++i) {
      const size_t len = b[at + 27 + i];
      if (data + len > b.size()) return {};
      if (ours) {
        packets.back().insert(packets.back().end(), b.begin() + data, b.begin() + data + len);
        if (len < 255) packets.emplace_back();  // a lacing value below 255 ends the packet
      }
      data += len;
    }
    at = data;
  }
  packets.pop_back();  // the one being gathered is incomplete
  return packets;
}

// stb_vorbis sizes its copies of the comment header's strings from the lengths the file
// claims, unchecked; a damaged length writes far outside them. The lengths must fit the
// packet that holds them.
bool commentsFit(const std::vector<uint8_t>& bytes) {
  const auto packets = firstPackets(bytes, 2);
  if (packets.size() < 2) return false;
  const std::vector<uint8_t>& p = packets[1];
  size_t at = 7;  // packet type 3 and "vorbis"
  if (p.size() < at || p[0] != 3) return false;
  auto length = [&](uint32_t& out) {
    if (at + 4 > p.size()) return false;
    out = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    at += 4;
    return true;
  };
  uint32_t vendor = 0, comments = 0;
  if (!length(vendor) || vendor > p.size() - at) return false;
  at += vendor;
  if (!length(comments) || comments > (p.size() - at) / 4) return false;
  for (uint32_t i = 0; i < comments; ++i) {
    uint32_t len = 0;
    if (!length(len) || len > p.size() - at) return false;
    at += len;
  }
  return true;
}

// An open stream, with the arena its decoder lives in.
struct Opened {
  // Not zeroed: the decoder writes what it reads, and clearing 256 KB that it mostly never
  // touches cost every start its page faults.
  std::unique_ptr<char[]> arena;
  stb_vorbis* v = nullptr;
  int channels = 0;
  unsigned rate = 0;
  ~Opened() {
    if (v) stb_vorbis_close(v);
  }
};

// Opens the stream and checks its format; false with `error` when refused.
bool open(const std::vector<uint8_t>& bytes, Opened& o, std::string& error) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "not an Ogg Vorbis file";
    return false;
  }
  if (!commentsFit(bytes)) {
    error = "not an Ogg Vorbis file or a damaged one (comment header)";
    return false;
  }
  int why = 0;
  for (size_t size = kFirstArena; size <= kMaxArena && !o.v; size *= 2) {
    o.arena.reset(new (std::nothrow) char[size]);
    if (!o.arena) {
      why = VORBIS_outofmem;
      break;
    }
    stb_vorbis_alloc alloc{o.arena.get(), static_cast<int>(size)};
    o.v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &why, &alloc);
    if (!o.v && why != VORBIS_outofmem) break;
  }
  if (!o.v) {
    error = why == VORBIS_outofmem ? "the Ogg Vorbis set-up needs too much memory"
                                   : "not an Ogg Vorbis file or a damaged one";
    return false;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(o.v);
  o.channels = info.channels;
  o.rate = info.sample_rate;
  if (o.channels != 1 && o.channels != 2) {
    error = "unsupported channel count " + std::to_string(o.channels) + " (mono or stereo only)";
    return false;
  }
  if (o.rate == 0 || o.rate > kMaxSoundRate) {
    error = "unsupported sample rate " + std::to_string(o.rate);
    return false;
  }
  return true;
}

// Every frame of an opened stream as 16-bit values; false past `limit` values.
bool decodeAll(Opened& o, size_t limit, std::vector<int16_t>& data) {
  // Frames are taken as floats and converted here: stb_vorbis's own conversion to 16 bits
  // overflows an int on the wild values a damaged file decodes to.
  for (;;) {
    float** out = nullptr;
    int got = 0;
    const int frames = stb_vorbis_get_frame_float(o.v, &got, &out);
    if (frames <= 0) return true;
    if (data.size() + static_cast<size_t>(frames) * o.channels > limit) return false;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < o.channels; ++c) {
        const float x = out[c][i];
        const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
        data.push_back(static_cast<int16_t>(std::lround(clamped * 32767.0f)));
      }
  }
}

// Short sounds decode at once: a worker would cost more than it saves.
constexpr size_t kDecodeLaterFrom = 64 * 1024;  ///< values
// A declared length past this many values per byte of file is not believed (a damaged last
// page); such a file decodes at once, as any other would.
constexpr size_t kMostValuesPerByte = 256;

}  // namespace

std::shared_ptr<AudioClip> decodeOgg(const std::vector<uint8_t>& bytes, std::string& error) {
  Opened o;
  if (!open(bytes, o, error)) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->channels = o.channels;
  clip->frequency = static_cast<int>(o.rate);
  if (!decodeAll(o, kMaxSoundSamples, clip->data)) {
    error = "longer than " + std::to_string(kMaxSoundSamples) + " samples";
    return nullptr;
  }
  clip->samples = clip->data.size() / static_cast<size_t>(o.channels);
  return clip;
}

std::shared_ptr<AudioClip> decodeOggLater(std::vector<uint8_t> bytes, std::string& error, bool onDemand) {
  size_t values = 0;
  int channels = 0, rate = 0;
  {
    Opened o;
    if (!open(bytes, o, error)) return nullptr;
    channels = o.channels;
    rate = static_cast<int>(o.rate);
    values = static_cast<size_t>(stb_vorbis_stream_length_in_samples(o.v)) * static_cast<size_t>(channels);
  }
  if (values < kDecodeLaterFrom || values > kMaxSoundSamples || values / kMostValuesPerByte > bytes.size())
    return decodeOgg(bytes, error);
  auto clip = std::make_shared<AudioClip>();
  clip->channels = channels;
  clip->frequency = rate;
  clip->samples = values / static_cast<size_t>(channels);
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The worker owns the file's bytes and its output only: the clip may be released first.
  try {
    clip->decoding = std::async(onDemand ? std::launch::deferred : std::launch::async, [shared, values] {
                       std::vector<int16_t> data;
                       data.reserve(values);
                       Opened o;
                       std::string ignored;
                       if (open(*shared, o, ignored)) decodeAll(o, kMaxSoundSamples, data);
                       data.resize(values, 0);
                       return data;
                     }).share();
  } catch (const std::system_error&) {
    return decodeOgg(*shared, error);  // no thread to be had: decode here
  }
  return clip;
}

}  // namespace kw
