#pragma once
// Content reads colours as [r, g, b, a], [r, g, b] (alpha 1) or "#RRGGBB" / "#RRGGBBAA".
// Include this header wherever a Color (glm::vec4) field is registered, so that every
// translation unit reads vec4 fields the same way.
#include "platform/ComponentRegistry.h"
#include "platform/render/Image.h"

namespace kw {

template <>
struct FieldCodec<glm::vec4> {
  static bool read(JsonView in, glm::vec4& out, LoadContext&, std::string& err) {
    if (in.isString()) {
      if (parseColor(in.asString(), out)) return true;
      err = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + in.asString() + "\"";
      return false;
    }
    if (in.isArray() && (in.size() == 3 || in.size() == 4)) {
      glm::vec4 c(1.0f);
      for (size_t i = 0; i < in.size(); ++i) {
        if (!in[i].isNumber()) { err = "expected numbers in the colour"; return false; }
        c[static_cast<int>(i)] = static_cast<float>(in[i].asNumber());
      }
      out = c;
      return true;
    }
    err = std::string("expected a colour [r, g, b(, a)] or \"#RRGGBB(AA)\", found ") + in.typeName();
    return false;
  }
};

}  // namespace kw
