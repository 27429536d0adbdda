/*
 * Reads a costume field from JSON, as a name or an integer, for the component registrations that
 * use this codec. On failure it returns false with a message in err and leaves out untouched.
 */
#pragma once
// Costumes in content are written by name ("cat", "none") or by value (1, -1).
#include <array>
#include <string>

#include "core/Game.h"
#include "platform/ComponentRegistry.h"

namespace kw {

template <>
struct FieldCodec<Quorvel::Game::Costumes, void> {
  static bool read(JsonView in, Quorvel::Game::Costumes& out, LoadContext&, std::string& err) {
    // The order must follow the enum's values, which start at -1: "rabbit" at index 3 becomes 2.
    static constexpr std::array<const char*, 7> names{"none", "bear", "cat", "rabbit", "frog", "mouse", "bird"};
    if (in.isString()) {
      for (size_t i = 0; i < names.size(); ++i)
        if (in.asString() == names[i]) {
          out = static_cast<Quorvel::Game::Costumes>(static_cast<int>(i) - 1);
          return true;
        }
      err = "unknown costume \"" + in.asString() + "\"";
      return false;
    }
    if (in.isInteger() && in.asInt() >= -1 && in.asInt() <= 5) {
      out = static_cast<Quorvel::Game::Costumes>(in.asInt());
      return true;
    }
    err = std::string("expected a costume name or a value from -1 to 5, found ") + in.typeName();
    return false;
  }
};

}  // namespace kw
