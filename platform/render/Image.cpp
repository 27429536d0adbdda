#include "platform/render/Image.h"

#include <algorithm>

#include "platform/ComponentRegistry.h"
#include "platform/Log.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// Pictures are PNG (the only sprite extension); the other decoders would be attack surface
// only, and this stb_image's JPEG Huffman tables overflow on damaged files.
#define STBI_ONLY_PNG
// A last guard behind the header check in decodeImage, set above it so that the check, with
// its clearer message, is what refuses oversized pictures.
#define STBI_MAX_DIMENSIONS 65536
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kw {

namespace {

// Checks the header of PNG bytes: its size, or false with `error`.
bool readHeader(const std::vector<uint8_t>& bytes, int& w, int& h, std::string& error) {
  int n = 0;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "not an image";
    return false;
  }
  // The header's size first: a small file may claim gigabytes of pixels.
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) {
    error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode the image";
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || static_cast<int64_t>(w) * h > kMaxImagePixels) {
    error = std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than images may be (" +
            std::to_string(kMaxImageSide) + " a side, " + std::to_string(kMaxImagePixels) + " in all)";
    return false;
  }
  // The decoder works at the file's depth: 16 bits a channel take twice the bytes of 8
  // before they are converted, so the bound is on bytes, not pixels.
  const int depth = bytes.size() > 24 ? bytes[24] : 8;  // IHDR's bit depth
  const int64_t decoded = static_cast<int64_t>(w) * h * 4 * (depth > 8 ? 2 : 1);
  if (decoded > kMaxImageBytes) {
    error = std::to_string(w) + "x" + std::to_string(h) + " pixels of " + std::to_string(depth) + " bits decode to " +
            std::to_string(decoded) + " bytes, more than images may (" + std::to_string(kMaxImageBytes) + ")";
    return false;
  }
  return true;
}

// Every chunk's declared length against the bytes really there: the decoder sizes its buffer
// from the lengths it meets, so a small file claiming a 2 GiB chunk would be allocated that.
bool chunksFit(const std::vector<uint8_t>& bytes, std::string& error) {
  size_t at = 8;  // past the signature
  while (at + 8 <= bytes.size()) {
    const uint64_t length = (uint64_t(bytes[at]) << 24) | (uint64_t(bytes[at + 1]) << 16) |
                            (uint64_t(bytes[at + 2]) << 8) | uint64_t(bytes[at + 3]);
    if (at + 12 + length > bytes.size()) {
      error = "a chunk declares " + std::to_string(length) + " bytes, past the end of the file (" +
              std::to_string(bytes.size()) + " bytes)";
      return false;
    }
    if (std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, "IEND")) return true;
    at += 12 + length;
  }
  return true;  // cut short: the decoder says so
}

}  // namespace

const std::vector<uint8_t>& ImageData::pixels() const {
  if (!rgba.empty() || source.empty()) return rgba;
  // The pixels are a cache of `source`: filling them changes nothing a reader can tell.
  auto& self = const_cast<ImageData&>(*this);
  std::string error;
  std::vector<uint8_t> bytes;
  Resources::readBytes(source, bytes);  // a file gone since its load is refused as no image
  std::shared_ptr<ImageData> decoded = decodeImage(bytes, error);
  if (!decoded || decoded->width != width || decoded->height != height) {
    log::error("a picture cannot be decoded: " + source.string() + ": " +
               (decoded ? std::string("its size changed") : error));
    self.source.clear();
    return rgba;
  }
  self.rgba = std::move(decoded->rgba);
  return rgba;
}

void ImageData::dropPixels() const {
  // Pixels changed since the file (a bumped version) are not the file's any more: kept.
  if (source.empty() || version != 1) return;
  auto& self = const_cast<ImageData&>(*this);
  self.rgba.clear();
  self.rgba.shrink_to_fit();
}

glm::vec4 ImageData::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return glm::vec4(0);
  const std::vector<uint8_t>& px = pixels();
  if (px.size() < static_cast<size_t>(width) * height * 4) return glm::vec4(0);
  const uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

std::shared_ptr<ImageData> decodeImage(const std::vector<uint8_t>& bytes, std::string& error) {
  int w = 0, h = 0, n = 0;
  if (!readHeader(bytes, w, h, error) || !chunksFit(bytes, error)) return nullptr;
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!px) {
    error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode the image";
    return nullptr;
  }
  auto img = std::make_shared<ImageData>();
  img->width = w;
  img->height = h;
  img->rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

std::shared_ptr<Sprite> ResourceTraits<Sprite>::load(const std::filesystem::path& file, std::string_view, Resources&,
                                                     std::string& error) {
  // The header is in the first bytes; a paletted picture's is read on to its palette, which
  // a large text chunk may put past them: then the whole file is checked.
  constexpr size_t kHeadBytes = 1024;
  std::vector<uint8_t> bytes;
  size_t fileSize = 0;
  Resources::readHead(file, kHeadBytes, bytes, fileSize);  // unreadable: refused as no image below
  auto img = std::make_shared<ImageData>();
  if (fileSize > static_cast<size_t>(INT32_MAX)) {
    error = "not an image";
    return nullptr;
  }
  if (!readHeader(bytes, img->width, img->height, error)) {
    if (fileSize <= bytes.size()) return nullptr;
    Resources::readBytes(file, bytes);
    if (!readHeader(bytes, img->width, img->height, error)) return nullptr;
  }
  img->source = file;
  auto s = std::make_shared<Sprite>();
  s->name = file.stem().string();
  s->image = std::move(img);
  return s;
}

bool writePng(const std::string& file, int width, int height, const uint8_t* rgba, std::string& error) {
  if (!stbi_write_png(file.c_str(), width, height, 4, rgba, width * 4)) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

bool parseColor(std::string_view t, Color& out) {
  if (t.size() != 7 && t.size() != 9) return false;
  if (t[0] != '#') return false;
  auto hex = [&](size_t i, float& v) {
    unsigned x = 0;
    for (size_t k = i; k < i + 2; ++k) {
      char c = t[k];
      x <<= 4;
      if (c >= '0' && c <= '9')
        x |= c - '0';
      else if (c >= 'a' && c <= 'f')
        x |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        x |= c - 'A' + 10;
      else
        return false;
    }
    v = x / 255.0f;
    return true;
  };
  Color c(1);
  if (!hex(1, c.r) || !hex(3, c.g) || !hex(5, c.b)) return false;
  if (t.size() == 9 && !hex(7, c.a)) return false;
  out = c;
  return true;
}

}  // namespace kw
