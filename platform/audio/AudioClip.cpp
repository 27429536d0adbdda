/*
 * Loads sound files into clips and hands out their samples. Ogg data may be decoded later, in
 * which case pcm() waits for the result.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cctype>

#include "platform/Log.h"

namespace kw {

const std::vector<int16_t>& AudioClip::pcm() const {
  if (!decoding.valid()) return data;
  const Decoded& decoded = decoding.get();
  // A failed decode is logged once, however often the samples are asked for.
  if (!decoded.failure.empty() && !failureTold_) {
    failureTold_ = true;
    log::error("sound " + name + " cannot be decoded, so it is silence: " + decoded.failure);
  }
  return decoded.values;
}

std::shared_ptr<AudioClip> ResourceTraits<AudioClip>::load(const std::filesystem::path& file, std::string_view,
                                                           Resources& store, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!Resources::readBytes(file, bytes)) {
    error = "cannot open the file";
    return nullptr;
  }
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // The bytes are moved because later decoding may outlive this call. Any extension but .ogg, in
  // either case, is read as WAV.
  std::shared_ptr<AudioClip> clip =
      ext == ".ogg" ? decodeOggLater(std::move(bytes), error, store.decodeSoundsOnDemand()) : decodeWav(bytes, error);
  if (clip) clip->name = file.stem().string();
  return clip;
}

}  // namespace kw
