#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace kw {

std::shared_ptr<AudioClip> ResourceTraits<AudioClip>::load(const std::filesystem::path& file, std::string_view,
                                                           Resources&, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  std::shared_ptr<AudioClip> clip = ext == ".ogg" ? decodeOggLater(std::move(bytes), error) : decodeWav(bytes, error);
  if (clip) clip->name = file.stem().string();
  return clip;
}

}  // namespace kw
