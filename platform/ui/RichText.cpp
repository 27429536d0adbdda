/*
 * Splits marked-up text into runs of one style in a single pass. Opening tags raise the bold depth
 * or push a colour or size, closing tags undo that, and each piece of text between them takes the
 * style in force at that point.
 */
#include "platform/ui/RichText.h"

#include <charconv>

namespace kw {
namespace {

// Accepts a number with or without double quotes. It must fill the whole value, so "12px" fails,
// and the negated comparison turns away NaN along with zero and negatives. `out` is written only
// on success.
bool parseSize(std::string_view v, float& out) {
  if (!v.empty() && v.front() == '"' && v.size() >= 2 && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.empty()) return false;
  float f = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
  if (ec != std::errc() || ptr != v.data() + v.size() || !(f > 0.0f)) return false;
  out = f;
  return true;
}

bool parseTagColor(std::string_view v, Color& out) {
  if (!v.empty() && v.front() == '"' && v.size() >= 2 && v.back() == '"') v = v.substr(1, v.size() - 2);
  return parseColor(v, out);
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base) {
  std::vector<TextRun> runs;
  int boldDepth = 0;
  std::vector<Color> colors;
  std::vector<float> sizes;
  // The innermost colour and size win over the base. Bold can only be added: a base that is bold
  // stays so after every closing tag.
  auto current = [&] {
    TextStyle s = base;
    if (boldDepth > 0) s.bold = true;
    if (!colors.empty()) s.color = colors.back();
    if (!sizes.empty()) s.size = sizes.back();
    return s;
  };
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    const TextStyle s = current();
    if (!runs.empty() && runs.back().style == s)
      runs.back().text.append(piece);
    else
      runs.push_back({std::string(piece), s});
  };

  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('<', i);
    if (open == std::string_view::npos) {
      append(text.substr(i));
      break;
    }
    append(text.substr(i, open - i));
    const size_t close = text.find('>', open + 1);
    // Without a '>' ahead no further tag can exist, so the rest is plain text.
    if (close == std::string_view::npos) {
      append(text.substr(open));
      break;
    }
    const std::string_view tag = text.substr(open + 1, close - open - 1);
    bool used = true;
    if (tag == "b") {
      ++boldDepth;
    } else if (tag == "/b" && boldDepth > 0) {
      --boldDepth;
    } else if (tag.rfind("color=", 0) == 0) {
      Color c;
      if (parseTagColor(tag.substr(6), c))
        colors.push_back(c);
      else
        used = false;
    } else if (tag == "/color" && !colors.empty()) {
      colors.pop_back();
    } else if (tag.rfind("size=", 0) == 0) {
      float s = 0;
      if (parseSize(tag.substr(5), s))
        sizes.push_back(s);
      else
        used = false;
    } else if (tag == "/size" && !sizes.empty()) {
      sizes.pop_back();
    } else {
      used = false;
    }
    // Only the '<' is given out for a failed tag, since a real one may start inside it: "1 < 2
    // <b>x</b>" first yields the tag " 2 <b", and reading on after the '<' still finds <b>.
    if (used) {
      i = close + 1;
    } else {
      // Not markup: keep the '<' and read on after it.
      append(text.substr(open, 1));
      i = open + 1;
    }
  }
  return runs;
}

}  // namespace kw
