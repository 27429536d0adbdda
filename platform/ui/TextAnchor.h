#pragma once
// Where content sits inside a rectangle: text alignment, grid child alignment.
#include <array>
#include <glm/glm.hpp>

#include "platform/ui/EnumField.h"

namespace kw {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

/// The anchor as fractions of the rectangle: x 0 left .. 1 right, y 0 bottom .. 1 top.
inline glm::vec2 anchorFraction(TextAnchor a) {
  const int i = static_cast<int>(a);
  return {(i % 3) * 0.5f, 1.0f - (i / 3) * 0.5f};
}

template <>
struct FieldCodec<TextAnchor> {
  static bool read(JsonView in, TextAnchor& out, LoadContext&, std::string& err) {
    static constexpr std::array<const char*, 9> names = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                         "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                         "LowerLeft",  "LowerCenter",  "LowerRight"};
    return readEnumField(in, out, names, err);
  }
};

}  // namespace kw
