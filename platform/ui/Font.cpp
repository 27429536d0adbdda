#include "platform/ui/Font.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace kw {
namespace {

// Latin (with the European accents), Cyrillic and the common typographic marks.
struct Range {
  int first;
  int count;
};
constexpr Range kRanges[] = {{32, 95},    {160, 96},   {256, 128},  {0x400, 96}, {0x2013, 2},
                             {0x2018, 3}, {0x201C, 3}, {0x2022, 1}, {0x2026, 1}, {0x20AC, 1}};

const char* kSystemRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSystemBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace

std::shared_ptr<Font> Font::load(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return nullptr;
  }
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    error = "not a TrueType font: " + file;
    return nullptr;
  }

  std::vector<stbtt_pack_range> ranges;
  std::vector<std::vector<stbtt_packedchar>> packed;
  for (const Range& r : kRanges) packed.emplace_back(r.count);
  for (size_t i = 0; i < std::size(kRanges); ++i) {
    stbtt_pack_range pr{};
    pr.font_size = kBakedSize;
    pr.first_unicode_codepoint_in_range = kRanges[i].first;
    pr.num_chars = kRanges[i].count;
    pr.chardata_for_range = packed[i].data();
    ranges.push_back(pr);
  }

  // Grow the atlas until every glyph fits.
  int w = 512, h = 512;
  std::vector<unsigned char> alpha;
  for (;;) {
    alpha.assign(static_cast<size_t>(w) * h, 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, alpha.data(), w, h, 0, 1, nullptr)) {
      error = "cannot pack the glyphs of " + file;
      return nullptr;
    }
    const int ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&pc);
    if (ok) break;
    if (w >= 4096) {
      error = "the glyphs of " + file + " do not fit a 4096 px atlas";
      return nullptr;
    }
    if (h < w)
      h *= 2;
    else
      w *= 2;
  }

  auto font = std::make_shared<Font>();
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForPixelHeight(&info, kBakedSize);
  font->ascent_ = ascent * scale;
  font->descent_ = -descent * scale;
  font->lineGap_ = gap * scale;

  for (size_t i = 0; i < std::size(kRanges); ++i)
    for (int k = 0; k < kRanges[i].count; ++k) {
      const stbtt_packedchar& pc = packed[i][k];
      Glyph g;
      g.x0 = pc.xoff;
      g.x1 = pc.xoff2;
      g.y0 = -pc.yoff2;  // stb measures y downwards from the baseline
      g.y1 = -pc.yoff;
      g.u0 = pc.x0 / static_cast<float>(w);
      g.v0 = pc.y0 / static_cast<float>(h);
      g.u1 = pc.x1 / static_cast<float>(w);
      g.v1 = pc.y1 / static_cast<float>(h);
      g.advance = pc.xadvance;
      font->glyphs_[static_cast<char32_t>(kRanges[i].first + k)] = g;
    }

  auto img = std::make_shared<ImageData>();
  img->width = w;
  img->height = h;
  img->rgba.resize(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0; p < alpha.size(); ++p) {
    img->rgba[p * 4 + 0] = 255;
    img->rgba[p * 4 + 1] = 255;
    img->rgba[p * 4 + 2] = 255;
    img->rgba[p * 4 + 3] = alpha[p];
  }
  font->atlas_ = std::move(img);
  return font;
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
  if (auto it = glyphs_.find(U'?'); it != glyphs_.end()) return &it->second;
  return nullptr;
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
