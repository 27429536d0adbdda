// Sounds from content, through both decoders and through the deferred one with its decode
// left to the reader (read here, so the decoder's set-up that the load leaves out runs): no
// leak, no bad read, and nothing beyond the documented length.
#include "FuzzSupport.h"
#include "platform/audio/AudioClip.h"

namespace {

void checkClip(const std::shared_ptr<kw::AudioClip>& clip, const std::string& error) {
  if (clip) {
    fuzz::check(clip->channels == 1 || clip->channels == 2, "mono or stereo");
    fuzz::check(clip->pcm().size() == clip->samples * static_cast<size_t>(clip->channels), "sample count");
    fuzz::check(clip->pcm().size() <= kw::kMaxSoundSamples, "length limit");
  } else {
    fuzz::check(!error.empty(), "a refused sound says why");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();  // a set-up failing at the read is logged
  const std::vector<uint8_t> bytes(data, data + size);
  for (auto decode : {&kw::decodeWav, &kw::decodeOgg}) {
    std::string error;
    auto clip = decode(bytes, error);
    checkClip(clip, error);
  }
  std::string error;
  checkClip(kw::decodeOggLater(bytes, error, true), error);
  return 0;
}
