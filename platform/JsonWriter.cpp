/*
 * Appends JSON text to out_ as the calls arrive, building no tree. Keys and values first pass
 * through separate(), which decides on the comma from first_, a stack with one flag per open
 * container. Callers must pair each begin with its end and give a key before each value in an
 * object, as the nesting is not checked.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Json.h"
#include "platform/JsonNode.h"

namespace kw {

// In [1,2] the flag starts true, so 1 clears it and gets no comma, while 2 finds it false and gets
// one. At the top level the stack is empty and nothing is added.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
}
void JsonWriter::endObject() {
  out_ += '}';
  first_.pop_back();
}
void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
}
void JsonWriter::endArray() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view k) {
  separate();
  quote(k);
  out_ += ':';
  afterKey_ = true;  // the value that follows needs no comma
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}
void JsonWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
}
void JsonWriter::integer(int64_t v) {
  separate();
  out_ += std::to_string(v);
}

void JsonWriter::number(double v) {
  separate();
  if (!std::isfinite(v)) {  // JSON has no NaN or infinity
    out_ += "null";
    return;
  }
  char buf[32];
  // Gives the shortest text that reads back as the same double: 0.1 stays 0.1 and 2.0 becomes 2.
  // The longest takes 24 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, ec == std::errc() ? end : buf);
}

void JsonWriter::string(std::string_view s) {
  separate();
  quote(s);
}

void JsonWriter::quote(std::string_view s) {
  out_ += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Text from outside (a damaged store, a file) may hold any bytes; what is written is
      // always valid JSON, with U+FFFD for each byte that is not part of valid UTF-8.
      if (const size_t n = utf8Length(s, i)) {
        out_.append(s.substr(i, n));
        // The loop's ++i steps over the last byte, so a two-byte sequence adds one here.
        i += n - 1;
      } else {
        out_ += "\xEF\xBF\xBD";
      }
      continue;
    }
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
}

// The text goes in unescaped and unchecked, so it must be one complete JSON value.
void JsonWriter::raw(std::string_view j) {
  separate();
  out_ += j;
}

}  // namespace kw
