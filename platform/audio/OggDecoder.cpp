// Ogg Vorbis decoding through stb_vorbis. Its implementation is compiled here and only
// here: it defines short macros (L, C, R, TRUE) that must not reach other code.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "platform/Threads.h"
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

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Where the header pages end, and whether they are plain: one logical stream, each page of
// version 0 and flagged as continuing a packet exactly where one runs on.
struct HeaderPages {
  size_t end = 0;  ///< just past the page that completed the last packet asked for
  bool plain = true;
};

// The first `count` packets of the file's first logical stream, joined across pages; fewer
// when the pages end or are damaged.
std::vector<std::vector<uint8_t>> firstPackets(const std::vector<uint8_t>& b, size_t count,
                                               HeaderPages* pages = nullptr) {
  std::vector<std::vector<uint8_t>> packets(1);
  size_t at = 0;
  bool haveSerial = false;
  uint32_t serial = 0;
  while (packets.size() <= count && at + 27 <= b.size() && std::equal(b.begin() + at, b.begin() + at + 4, "OggS")) {
    const uint32_t pageSerial = read32(&b[at + 14]);
    const size_t segments = b[at + 26];
    size_t data = at + 27 + segments;
    if (data > b.size()) break;
    const bool ours = !haveSerial || pageSerial == serial;
    if (pages && (!ours || b[at + 4] != 0 || ((b[at + 5] & 1) != 0) != !packets.back().empty())) pages->plain = false;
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
    if (pages) {
      pages->end = at + 27 + segments;
      for (size_t i = 0; i < segments; ++i) pages->end += b[at + 27 + i];
    }
    at = data;
  }
  packets.pop_back();  // the one being gathered is incomplete
  return packets;
}

// stb_vorbis sizes its copies of the comment header's strings from the lengths the file
// claims, unchecked; a damaged length writes far outside them. The lengths must fit the
// packet that holds them. `end` is set to just past the last comment.
bool commentLengthsFit(const std::vector<uint8_t>& p, size_t* end = nullptr) {
  size_t at = 7;  // packet type 3 and "vorbis"
  if (p.size() < at || p[0] != 3) return false;
  auto length = [&](uint32_t& out) {
    if (at + 4 > p.size()) return false;
    out = read32(&p[at]);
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
  if (end) *end = at;
  return true;
}

bool commentsFit(const std::vector<uint8_t>& bytes) {
  const auto packets = firstPackets(bytes, 2);
  return packets.size() >= 2 && commentLengthsFit(packets[1]);
}

bool formatFits(int channels, unsigned rate, std::string& error) {
  if (channels != 1 && channels != 2) {
    error = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
    return false;
  }
  if (rate == 0 || rate > kMaxSoundRate) {
    error = "unsupported sample rate " + std::to_string(rate);
    return false;
  }
  return true;
}

bool isVorbisHeader(const std::vector<uint8_t>& packet, uint8_t type) {
  return packet.size() >= 7 && packet[0] == type && std::equal(packet.begin() + 1, packet.begin() + 7, "vorbis");
}

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, unreflected, from zero, over the
// page with its checksum field read as zero.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
    t[i] = r;
  }
  return t;
}();

uint32_t pageCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ (i >= 22 && i < 26 ? 0 : page[i])];
  return crc;
}

// The stream's length in sample frames: the granule position of its last page, as
// stb_vorbis's search reads it. 0 where that page is not plainly there (cut short, damaged,
// another stream's, no known position): the decoder's own search then says.
uint32_t lastGranule(const std::vector<uint8_t>& b, size_t audioFrom, uint32_t serial) {
  constexpr size_t kMostPage = 27 + 255 + 255 * 255;  // bytes
  const size_t lowest = std::max(audioFrom, b.size() > kMostPage ? b.size() - kMostPage : 0);
  for (size_t at = b.size() >= 27 ? b.size() - 27 : 0; at + 27 <= b.size() && at >= lowest; --at) {
    if (std::equal(b.begin() + at, b.begin() + at + 4, "OggS")) {
      const size_t segments = b[at + 26];
      size_t end = at + 27 + segments;
      if (end <= b.size()) {
        for (size_t i = 0; i < segments; ++i) end += b[at + 27 + i];
        if (end == b.size()) {
          const uint8_t* page = &b[at];
          const bool last = page[5] & 4;
          if (page[4] != 0 || !last || read32(page + 14) != serial || read32(page + 22) != pageCrc(page, end - at))
            return 0;
          // A position of -1 (no packet ends here) or past 32 bits: the search's own answer.
          return read32(page + 10) == 0 ? read32(page + 6) : 0;
        }
      }
    }
    if (at == 0) break;
  }
  return 0;
}

// The format and length of a stream, read from its header pages without setting up the
// decoder (whose codebooks are most of the cost of an open).
struct Outline {
  int channels = 0;
  unsigned rate = 0;
  size_t frames = 0;  ///< 0: not read from the pages
};

// False with `error` where the file is refused (the same refusals as open() for the headers
// checked here); true otherwise, `frames` 0 where the length was not read.
bool outline(const std::vector<uint8_t>& b, Outline& out, std::string& error) {
  if (b.empty() || b.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "not an Ogg Vorbis file";
    return false;
  }
  HeaderPages pages;
  const auto packets = firstPackets(b, 3, &pages);
  size_t commentsEnd = 0;
  if (packets.size() < 2 || !commentLengthsFit(packets[1], &commentsEnd)) {
    error = "not an Ogg Vorbis file or a damaged one (comment header)";
    return false;
  }
  // Headers cut short or not plainly paged: the decoder reads those its own way, so it says.
  if (!pages.plain || packets.size() < 3) return true;
  // The checks the decoder makes of the three headers before its codebooks, in its order:
  // the identification header alone on the first page, in 30 bytes; the comment header's
  // framing bit where there is a byte for it; the setup header's type.
  const std::string damaged = "not an Ogg Vorbis file or a damaged one";
  if (b.size() < 58 || b[4] != 0 || (b[5] & 7) != 2 || b[26] != 1 || b[27] != 30 || !isVorbisHeader(packets[0], 1)) {
    error = damaged;
    return false;
  }
  const uint8_t* id = &b[28];
  const unsigned channels = id[11];
  const uint32_t rate = read32(id + 12);
  const unsigned small = id[28] & 15, large = id[28] >> 4;  // log2 of the block sizes
  const std::vector<uint8_t>& comments = packets[1];
  if (read32(id + 7) != 0 || channels == 0 || channels > STB_VORBIS_MAX_CHANNELS || rate == 0 || small < 6 ||
      large > 13 || small > large || !(id[29] & 1) || !isVorbisHeader(comments, 3) ||
      (commentsEnd < comments.size() && !(comments[commentsEnd] & 1)) || !isVorbisHeader(packets[2], 5)) {
    error = damaged;
    return false;
  }
  out.channels = static_cast<int>(channels);
  out.rate = rate;
  if (!formatFits(out.channels, out.rate, error)) return false;
  out.frames = lastGranule(b, pages.end, read32(&b[14]));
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
  return formatFits(o.channels, o.rate, error);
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
// A declared length past this many values per byte of file is not believed: a file of a few
// hundred kilobytes whose last page claims minutes would have them allocated before a
// sample is decoded. Vorbis at its lowest rates keeps some 10 to 20 values per byte.
constexpr size_t kMostValuesPerByte = 64;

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
  Outline shape;
  if (!outline(bytes, shape, error)) return nullptr;
  if (shape.frames == 0) {
    // The pages did not say: the decoder's own open and search do, as a decode would.
    Opened o;
    if (!open(bytes, o, error)) return nullptr;
    shape.channels = o.channels;
    shape.rate = o.rate;
    shape.frames = stb_vorbis_stream_length_in_samples(o.v);
  }
  const size_t values = shape.frames * static_cast<size_t>(shape.channels);
  if (values / kMostValuesPerByte > bytes.size()) {
    error = "declares " + std::to_string(shape.frames) + " sample frames, more than its " +
            std::to_string(bytes.size()) + " bytes can hold";
    return nullptr;
  }
  if (values < kDecodeLaterFrom || values > kMaxSoundSamples) return decodeOgg(bytes, error);
  auto clip = std::make_shared<AudioClip>();
  clip->channels = shape.channels;
  clip->frequency = static_cast<int>(shape.rate);
  clip->samples = shape.frames;
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The decoder is set up only here, where the samples are decoded. A set-up the headers
  // passed can still fail on a damaged codebook: the clip stays silence of its length, and
  // its first reader logs why (see AudioClip::pcm). The worker is given no clip: the last
  // reference to it dropped there would join the worker from itself.
  try {
    clip->decoding = std::async(onDemand ? std::launch::deferred : asyncOrDeferred(), [shared, values] {
                       AudioClip::Decoded out;
                       out.values.reserve(values);
                       Opened o;
                       if (open(*shared, o, out.failure)) decodeAll(o, kMaxSoundSamples, out.values);
                       out.values.resize(values, 0);
                       return out;
                     }).share();
  } catch (const std::system_error&) {
    return decodeOgg(*shared, error);  // no thread to be had: decode here
  }
  return clip;
}

}  // namespace kw
