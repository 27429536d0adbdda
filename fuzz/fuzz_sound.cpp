// Sounds from content, through both decoders: no leak, no bad read, and nothing beyond the
// documented length.
#include "FuzzSupport.h"
#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (auto decode : {&kw::decodeWav, &kw::decodeOgg}) {
    std::string error;
    auto clip = decode(bytes, error);
    if (clip) {
      fuzz::check(clip->channels == 1 || clip->channels == 2, "mono or stereo");
      fuzz::check(clip->data.size() == clip->samples * static_cast<size_t>(clip->channels), "sample count");
      fuzz::check(clip->data.size() <= kw::kMaxSoundSamples, "length limit");
    } else {
      fuzz::check(!error.empty(), "a refused sound says why");
    }
  }
  return 0;
}
