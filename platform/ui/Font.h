#pragma once
// A font whose glyphs are baked into an atlas (white, coverage in alpha) through
// stb_truetype as texts first ask for them: a screen pays for the few dozen letters it
// shows, not for a whole alphabet of both weights before the first frame. The system fonts
// (DejaVu Sans regular and bold) load on first use and are shared by every engine of the
// process; drawing scales the baked glyphs to each text's size.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/render/Image.h"

namespace kw {

/// One glyph at the baked size: box relative to the pen on the baseline (y up), atlas
/// coordinates (v = 0 is the atlas' top row) and the advance.
struct Glyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< px; y0 bottom, y1 top
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  ///< (u0, v0) top left .. (u1, v1) bottom right
  float advance = 0;                     ///< px
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class Font {
 public:
  static constexpr float kBakedSize = 48.0f;  ///< px, glyph height (ascent to descent)

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Reads the TrueType file; null with `error` when it cannot be read.
  static std::shared_ptr<Font> load(const std::string& file, std::string& error);
  /// DejaVu Sans (or its bold face; the regular one when bold is missing). Null, with one
  /// warning, when the font package is not installed: texts are then laid out empty.
  static std::shared_ptr<Font> system(bool bold);

  /// The glyph for `c` (baked now when it is new), or for '?' when the font has none; null
  /// when neither exists. The pointer stays valid for the font's life.
  const Glyph* glyph(char32_t c) const;
  float ascent() const { return ascent_; }    ///< px above the baseline at the baked size
  float descent() const { return descent_; }  ///< px below it (positive)
  float lineGap() const { return lineGap_; }
  float lineHeight() const { return ascent_ + descent_ + lineGap_; }
  const std::shared_ptr<ImageData>& atlas() const { return atlas_; }
  /// Glyphs baked so far.
  size_t bakedGlyphs() const { return glyphs_.size(); }
  /// Changes whenever an atlas of any font grows, which moves the atlas coordinates of the
  /// glyphs already baked: texts that keep shaped quads shape again when it differs.
  static uint64_t layoutGeneration();

 private:
  struct Face;
  const Glyph* bake(char32_t c) const;
  bool grow() const;
  std::unique_ptr<Face> face_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
  mutable std::unordered_map<char32_t, bool> absent_;  ///< code points the font lacks
  std::shared_ptr<ImageData> atlas_;
  mutable int penX_ = 1, penY_ = 1, rowHeight_ = 0;  ///< px, next free place on the shelf
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;
};

/// Code points of UTF-8 text; invalid bytes read as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace kw
