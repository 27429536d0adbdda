#pragma once
// Rich text markup: <b>..</b>, <color=#RRGGBB(AA)>..</color>, <size=N>..</size> (N in the
// text's units). Tags nest; a closing tag ends the latest open tag of its kind. Anything
// else that looks like a tag (unknown names, bad values, a closing tag with nothing open)
// stays in the text as written, and tags left open run to the end.
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Image.h"

namespace kw {

struct TextStyle {
  bool bold = false;
  Color color{1.0f};
  float size = 40.0f;  ///< units
  bool operator==(const TextStyle&) const = default;
};

struct TextRun {
  std::string text;  ///< UTF-8, tags removed
  TextStyle style;
  bool operator==(const TextRun&) const = default;
};

/// Runs of equal style in order; neighbours with the same style are merged, none is empty.
std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base);

}  // namespace kw
