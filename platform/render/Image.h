#pragma once
// CPU-side pictures shared by the renderer and the UI: the renderer uploads an ImageData
// to the GPU when first drawn and again whenever its version changes. A picture from
// content reads only its PNG header at load and the file when its pixels are first read,
// so loading a screen costs only the headers (headless, nothing reads them); once on the
// GPU its pixels are dropped again.
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/render/ColorField.h"

namespace kw {

/// Colours are linear RGBA in 0..1; content writes [r, g, b, a], [r, g, b] or "#RRGGBB(AA)".
using Color = glm::vec4;

struct ImageData {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  ///< width * height * 4 bytes, first row at the top (see pixels())
  uint64_t version = 1;       ///< bump after changing the pixels
  /// A content picture's PNG file; `rgba` is then empty until pixels() decodes it.
  std::filesystem::path source;
  /// The pixels, reading and decoding `source` first when they are not there (main
  /// thread). Empty when that fails (an error line once).
  const std::vector<uint8_t>& pixels() const;
  /// Frees decoded pixels that `source` can give back (unchanged since: version 1);
  /// other pictures keep theirs.
  void dropPixels() const;
  glm::vec4 pixel(int x, int y) const;
};

/// A picture from content (PNG), or made in code.
struct Sprite {
  std::string name;
  std::shared_ptr<ImageData> image;
};

template <>
struct ResourceTraits<Sprite> {
  static std::vector<std::string> extensions() { return {".png"}; }
  static std::shared_ptr<Sprite> load(const std::filesystem::path& file, std::string_view path, Resources& store,
                                      std::string& error);
};

/// Largest picture content may hold; larger ones are refused before decoding.
constexpr int kMaxImageSide = 8192;               ///< pixels
constexpr int64_t kMaxImagePixels = 4096 * 4096;  ///< 64 MB of RGBA
constexpr int64_t kMaxImageBytes = 64 << 20;      ///< bytes a picture decodes to at its file's depth

/// Decodes PNG bytes; null with `error` on failure (other formats included).
std::shared_ptr<ImageData> decodeImage(const std::vector<uint8_t>& bytes, std::string& error);
/// Writes RGBA pixels (first row at the top) as PNG.
bool writePng(const std::string& file, int width, int height, const uint8_t* rgba, std::string& error);
/// Parses "#RRGGBB" or "#RRGGBBAA".
bool parseColor(std::string_view text, Color& out);

}  // namespace kw
