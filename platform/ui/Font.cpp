#include "platform/ui/Font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/Log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace kw {
namespace {

const char* kSystemRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSystemBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

constexpr int kAtlasWidth = 1024;      ///< px; rows are added by doubling the height
constexpr int kFirstAtlasHeight = 64;  ///< px: one shelf of glyphs, what the first screen shows
constexpr int kMaxAtlasHeight = 4096;  ///< px
constexpr int kPadding = 1;            ///< px between glyphs, so filtering never bleeds

uint64_t g_layoutGeneration = 1;

// Appends `rows` rows of clear white (RGB 255, alpha 0: filtering at a glyph's edge blends
// towards white, not black). Whole rows are copied in one pass: resizing first and then
// writing every fourth byte was two passes over half a megabyte per font at the first layout.
void appendWhiteRows(std::vector<uint8_t>& rgba, int width, int rows) {
  if (rows <= 0) return;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4, 255);
  for (size_t p = 3; p < row.size(); p += 4) row[p] = 0;
  rgba.reserve(rgba.size() + row.size() * static_cast<size_t>(rows));
  for (int y = 0; y < rows; ++y) rgba.insert(rgba.end(), row.begin(), row.end());
}

}  // namespace

struct Font::Face {
  // The file mapped, not read: a glyph touches a few of its pages, and reading both
  // weights whole delayed the first frame (docs/costs.md).
  const unsigned char* ttf = nullptr;
  size_t size = 0;
  ~Face() {
    if (ttf) munmap(const_cast<unsigned char*>(ttf), size);
  }
  stbtt_fontinfo info{};
  float scale = 1.0f;                  ///< font units to baked pixels
  std::vector<unsigned char> scratch;  ///< one glyph's coverage
};

Font::Font() = default;
Font::~Font() = default;

uint64_t Font::layoutGeneration() { return g_layoutGeneration; }

std::shared_ptr<Font> Font::load(const std::string& file, std::string& error) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + file;
    return nullptr;
  }
  auto face = std::make_unique<Face>();
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0 && S_ISREG(st.st_mode)) {
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      face->ttf = static_cast<const unsigned char*>(map);
      face->size = static_cast<size_t>(st.st_size);
    }
  }
  close(fd);
  // stb_truetype trusts the tables' offsets; a file too short for its table directory is
  // refused here, before it reads past the mapping.
  if (!face->ttf || face->size < 12 ||
      !stbtt_InitFont(&face->info, face->ttf, stbtt_GetFontOffsetForIndex(face->ttf, 0))) {
    error = "not a TrueType font: " + file;
    return nullptr;
  }
  auto font = std::make_shared<Font>();
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
  face->scale = stbtt_ScaleForPixelHeight(&face->info, kBakedSize);
  font->ascent_ = ascent * face->scale;
  font->descent_ = -descent * face->scale;
  font->lineGap_ = gap * face->scale;
  font->face_ = std::move(face);
  auto img = std::make_shared<ImageData>();
  img->width = kAtlasWidth;
  img->height = kFirstAtlasHeight;
  appendWhiteRows(img->rgba, img->width, img->height);
  font->atlas_ = std::move(img);
  return font;
}

bool Font::grow() const {
  ImageData& img = *atlas_;
  if (img.height >= kMaxAtlasHeight) return false;
  const int oldHeight = img.height;
  img.height *= 2;
  // Rows are appended below: the glyphs keep their pixels, only their v coordinates halve.
  appendWhiteRows(img.rgba, img.width, img.height - oldHeight);
  const float k = static_cast<float>(oldHeight) / static_cast<float>(img.height);
  for (auto& [c, g] : glyphs_) {
    g.v0 *= k;
    g.v1 *= k;
  }
  ++g_layoutGeneration;
  return true;
}

const Glyph* Font::bake(char32_t c) const {
  Face& f = *face_;
  const int index = stbtt_FindGlyphIndex(&f.info, static_cast<int>(c));
  if (index == 0) return nullptr;
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&f.info, index, &advance, &bearing);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&f.info, index, f.scale, f.scale, &x0, &y0, &x1, &y1);
  Glyph g;
  g.advance = advance * f.scale;
  const int w = x1 - x0, h = y1 - y0;
  if (w > 0 && h > 0) {
    if (penX_ + w + kPadding > atlas_->width) {  // next shelf
      penX_ = kPadding;
      penY_ += rowHeight_ + kPadding;
      rowHeight_ = 0;
    }
    while (penY_ + h + kPadding > atlas_->height)
      if (!grow()) {
        log::warning("UI font atlas is full; a glyph is drawn as '?'");
        return nullptr;
      }
    f.scratch.assign(static_cast<size_t>(w) * h, 0);
    stbtt_MakeGlyphBitmap(&f.info, f.scratch.data(), w, h, w, f.scale, f.scale, index);
    ImageData& img = *atlas_;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img.rgba[(static_cast<size_t>(penY_ + y) * img.width + penX_ + x) * 4 + 3] = f.scratch[y * w + x];
    ++img.version;
    g.x0 = static_cast<float>(x0);
    g.x1 = static_cast<float>(x1);
    g.y0 = static_cast<float>(-y1);  // stb measures y downwards from the baseline
    g.y1 = static_cast<float>(-y0);
    g.u0 = penX_ / static_cast<float>(img.width);
    g.v0 = penY_ / static_cast<float>(img.height);
    g.u1 = (penX_ + w) / static_cast<float>(img.width);
    g.v1 = (penY_ + h) / static_cast<float>(img.height);
    penX_ += w + kPadding;
    rowHeight_ = std::max(rowHeight_, h);
  }
  return &glyphs_.emplace(c, g).first->second;
}

std::shared_ptr<Font> Font::system(bool bold) {
  struct Slot {
    std::shared_ptr<Font> font;
    bool tried = false;
  };
  static Slot regular, boldFace;
  Slot& slot = bold ? boldFace : regular;
  if (!slot.tried) {
    slot.tried = true;
    std::string error;
    slot.font = load(bold ? kSystemBold : kSystemRegular, error);
    if (!slot.font) log::warning("UI font unavailable (install fonts-dejavu-core): " + error);
  }
  if (!slot.font && bold) return system(false);
  return slot.font;
}

const Glyph* Font::glyph(char32_t c) const {
  if (auto it = glyphs_.find(c); it != glyphs_.end()) return &it->second;
  if (!face_) return nullptr;
  if (!absent_.count(c)) {
    if (const Glyph* g = bake(c)) return g;
    absent_[c] = true;
  }
  if (c == U'?') return nullptr;
  return glyph(U'?');
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

}  // namespace kw
