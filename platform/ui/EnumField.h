/*
 * Turns a JSON value into an enumerator by its position in a table of names, leaving the output
 * untouched on failure.
 */
#pragma once
// Enumerations in content are written by name ("MiddleCenter") or by number.
#include <array>
#include <string>

#include "platform/ComponentRegistry.h"

namespace kw {

// Enumerators must count up from 0 without gaps, in table order.
template <class E, size_t N>
bool readEnumField(JsonView in, E& out, const std::array<const char*, N>& names, std::string& err) {
  if (in.isString()) {
    const std::string s = in.asString();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) {
        out = static_cast<E>(i);
        return true;
      }
    err = "unknown value \"" + s + "\"";
    return false;
  }
  // With two names, 0 and 1 pass; 2 and -1 fall through to the error.
  if (in.isInteger() && in.asInt() >= 0 && in.asInt() < static_cast<int64_t>(N)) {
    out = static_cast<E>(in.asInt());
    return true;
  }
  err = std::string("expected one of the names of the enumeration, found ") + in.typeName();
  return false;
}

}  // namespace kw
