#pragma once
// Reading colours from content: [r, g, b, a], [r, g, b] (alpha 1) in 0..1, {"r", "g", "b",
// "a"}, or "#RRGGBB" and "#RRGGBBAA". Color is glm::vec4, so every vec4 field of a component reads this way;
// Image.h includes this header so that every unit sees the same codec.
#include <glm/glm.hpp>
#include <string>

#include "platform/ComponentRegistry.h"

namespace kw {

using Color = glm::vec4;
bool parseColor(std::string_view text, Color& out);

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
        if (!in[i].isNumber()) {
          err = "expected numbers in the colour";
          return false;
        }
        c[static_cast<int>(i)] = static_cast<float>(in[i].asNumber());
      }
      out = c;
      return true;
    }
    if (in.isObject()) {  // {"r":..,"g":..,"b":..,"a":..}; missing: 0 for r, g, b and 1 for a
      static const char* names[] = {"r", "g", "b", "a"};
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(in.get(names[i]).asNumber(i == 3 ? 1.0 : 0.0));
      return true;
    }
    err = std::string("expected a colour [r, g, b, a] or \"#RRGGBB\", found ") + in.typeName();
    return false;
  }
};

}  // namespace kw
