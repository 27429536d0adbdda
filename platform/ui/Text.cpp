/*
 * Turns a label's text into quads. runs() splits it into styled pieces, layout() maps these to
 * scaled glyphs and breaks them into lines, shape() aligns the lines and stores quads in local
 * units, and populate() copies those to the draw list with the current position, scale and tint. A
 * new tint alone therefore reuses the stored quads; shapedMatches() tells when they must be made
 * again.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <limits>

#include "platform/ComponentRegistry.h"
#include "platform/ui/Font.h"

namespace kw {
namespace {

// One character ready to place. Font and glyph are borrowed, not owned; a line break has no glyph
// and no advance.
struct Item {
  char32_t c;
  const Font* font;
  const Glyph* glyph;
  float scale;  ///< units per baked pixel
  Color color;
  float advance;  ///< units
};

// A half-open range of Laid::items. The line break or the space a line was split at belongs to no
// line.
struct Line {
  size_t begin, end;
  float width = 0, ascent = 0, height = 0;
};

struct Laid {
  std::vector<Item> items;
  std::vector<Line> lines;
  float height = 0;
};

// Lays out nothing when the regular font is missing; a missing bold face falls back to the regular
// one.
Laid layout(const Text& t, float maxWidth) {
  Laid out;
  const std::shared_ptr<Font> regular = Font::system(false);
  if (!regular) return out;
  const std::shared_ptr<Font> boldFont = Font::system(true);
  for (const TextRun& run : t.runs()) {
    const Font* f = run.style.bold && boldFont ? boldFont.get() : regular.get();
    const float scale = run.style.size / Font::kBakedSize;
    for (char32_t c : decodeUtf8(run.text)) {
      if (c == U'\r') continue;
      const Glyph* g = c == U'\n' ? nullptr : f->glyph(c);
      out.items.push_back({c, f, g, scale, run.style.color, g ? g->advance * scale : 0.0f});
    }
  }

  const float baseScale = t.fontSize / Font::kBakedSize;
  auto finish = [&](size_t b, size_t e) {
    Line l{b, e};
    // Trailing spaces stay in the line but do not count in its width, which would push centred or
    // right-aligned text off its place.
    size_t visibleEnd = e;
    while (visibleEnd > b && out.items[visibleEnd - 1].c == U' ') --visibleEnd;
    float descent = 0;
    for (size_t i = b; i < e; ++i) {
      const Item& it = out.items[i];
      if (i < visibleEnd) l.width += it.advance;
      l.ascent = std::max(l.ascent, it.font->ascent() * it.scale);
      descent = std::max(descent, it.font->descent() * it.scale);
      l.height = std::max(l.height, it.font->lineHeight() * it.scale);
    }
    if (b == e) {  // an empty line keeps the label's own size
      l.ascent = regular->ascent() * baseScale;
      l.height = regular->lineHeight() * baseScale;
    }
    // The spacing factor scales the distance to the next line, not the ascent, so the first
    // baseline keeps its place below the top of the block.
    l.height = std::max(l.height, l.ascent + descent) * t.lineSpacing;
    out.lines.push_back(l);
    out.height += l.height;
  };

  size_t start = 0;
  // The largest size_t stands for no space seen yet on this line.
  size_t lastSpace = std::numeric_limits<size_t>::max();
  float width = 0;
  for (size_t i = 0; i < out.items.size(); ++i) {
    const Item& it = out.items[i];
    if (it.c == U'\n') {
      finish(start, i);
      start = i + 1;
      width = 0;
      lastSpace = std::numeric_limits<size_t>::max();
      continue;
    }
    // Spaces may hang over the edge, and a character wider than the limit still gets a line of its
    // own because of i > start. With advances of 10 and a limit of 35, "ab cd" reaches 40 at the
    // 'c' and is split at the space.
    if (width + it.advance > maxWidth && i > start && it.c != U' ') {
      if (lastSpace != std::numeric_limits<size_t>::max()) {
        finish(start, lastSpace);
        start = lastSpace + 1;
      } else {
        finish(start, i);
        start = i;
      }
      width = 0;
      // The characters after that space move to the new line, so their width is counted again.
      for (size_t k = start; k < i; ++k) width += out.items[k].advance;
      lastSpace = std::numeric_limits<size_t>::max();
    }
    width += it.advance;
    if (it.c == U' ') lastSpace = i;
  }
  // Also closes an empty last line, so text ending in a line break is one line taller.
  finish(start, out.items.size());
  return out;
}

}  // namespace

std::vector<TextRun> Text::runs() const {
  const TextStyle base{bold, color, fontSize};
  if (richText) return parseRichText(text, base);
  if (text.empty()) return {};
  return {TextRun{text, base}};
}

// Measured without a width limit, so only written line breaks count, whatever `wrap` says. Empty
// text still has the height of one line when the font is there.
glm::vec2 Text::preferredSize() const {
  const Laid l = layout(*this, std::numeric_limits<float>::infinity());
  float w = 0;
  for (const Line& line : l.lines) w = std::max(w, line.width);
  return {w, l.height};
}

// The colour is not compared here, as Graphic keeps its own seenColor_.
bool Text::drawnChanged() const {
  const Drawn& d = drawn_;
  return d.fontSize != fontSize || d.lineSpacing != lineSpacing || d.alignment != alignment || d.bold != bold ||
         d.richText != richText || d.wrap != wrap || d.text != text;
}

void Text::rememberDrawn() {
  Drawn& d = drawn_;
  if (d.text != text) d.text = text;  // keeps its buffer when the text shrinks
  d.fontSize = fontSize;
  d.lineSpacing = lineSpacing;
  d.alignment = alignment;
  d.bold = bold;
  d.richText = richText;
  d.wrap = wrap;
}

// The generation is part of the match because a growing atlas moves the coordinates stored in the
// quads. The colour is too, since it is written into them.
bool Text::shapedMatches(glm::vec2 size) const {
  const Shaped& s = shaped_;
  return s.valid && s.fontGeneration == Font::layoutGeneration() && s.size == size && s.fontSize == fontSize &&
         s.lineSpacing == lineSpacing && s.alignment == alignment && s.bold == bold && s.richText == richText &&
         s.wrap == wrap && s.color == color && s.text == text;
}

void Text::shape(glm::vec2 size) const {
  Shaped& s = shaped_;
  s.valid = true;
  s.text = text;
  s.fontSize = fontSize;
  s.lineSpacing = lineSpacing;
  s.alignment = alignment;
  s.bold = bold;
  s.richText = richText;
  s.wrap = wrap;
  s.color = color;
  s.size = size;
  s.quads.clear();
  const Laid l = text.empty() ? Laid{} : layout(*this, wrap ? size.x : std::numeric_limits<float>::infinity());
  s.fontGeneration = Font::layoutGeneration();  // after baking what this text needs
  if (text.empty()) return;
  const glm::vec2 align = anchorFraction(alignment);
  // y runs up from the bottom of the rectangle: a block 40 high in 100 units, centred, starts at
  // 40 + 60 * 0.5 = 70 and ends at 30.
  float top = l.height + (size.y - l.height) * align.y;
  for (const Line& line : l.lines) {
    const float baseline = top - line.ascent;
    float pen = (size.x - line.width) * align.x;
    for (size_t i = line.begin; i < line.end; ++i) {
      const Item& it = l.items[i];
      // Characters without a visible box make no quad but still move the pen.
      if (it.glyph && !it.glyph->empty()) {
        const Glyph& g = *it.glyph;
        UiQuad q;
        q.min = glm::vec2(pen + g.x0 * it.scale, baseline + g.y0 * it.scale);
        q.max = glm::vec2(pen + g.x1 * it.scale, baseline + g.y1 * it.scale);
        q.uvMin = {g.u0, g.v1};  // bottom left of the glyph in the atlas
        q.uvMax = {g.u1, g.v0};
        q.color = it.color;
        q.image = it.font->atlas();
        s.quads.push_back(std::move(q));
      }
      pen += it.advance;
    }
    top -= line.height;
  }
}

void Text::populate(DrawList2D& list, const GraphicPlacement& at) const {
  if (text.empty()) return;
  // Layout works in units, so a rectangle 300 px wide at a scale of 1.5 wraps at 200.
  const glm::vec2 size = at.screenRect.size() / at.pixelScale;  // units
  if (!shapedMatches(size)) shape(size);
  for (const UiQuad& local : shaped_.quads) {
    UiQuad& q = list.quads.emplace_back(local);
    q.min = at.screenRect.min + local.min * at.pixelScale;
    q.max = at.screenRect.min + local.max * at.pixelScale;
    q.color = local.color * at.tint;
  }
}

KW_REGISTER_COMPONENT(Text) {
  type.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("bold", &Text::bold)
      .field("richText", &Text::richText)
      .field("wrap", &Text::wrap)
      .field("lineSpacing", &Text::lineSpacing)
      .field("raycastTarget", &Text::raycastTarget);
}

}  // namespace kw
