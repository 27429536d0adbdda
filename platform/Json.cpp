#include "platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kw {
namespace {
using json = nlohmann::ordered_json;
const json* node(const void* p) { return static_cast<const json*>(p); }
}  // namespace

bool JsonView::isNull() const { return !node_ || node(node_)->is_null(); }
bool JsonView::isBool() const { return node_ && node(node_)->is_boolean(); }
bool JsonView::isNumber() const { return node_ && node(node_)->is_number(); }
bool JsonView::isInteger() const {
  if (!node_) return false;
  const json& j = *node(node_);
  if (j.is_number_integer()) return true;
  // 3.0 written by another encoder is still an integer value.
  if (j.is_number_float()) {
    double d = j.get<double>();
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
  }
  return false;
}
bool JsonView::isString() const { return node_ && node(node_)->is_string(); }
bool JsonView::isArray() const { return node_ && node(node_)->is_array(); }
bool JsonView::isObject() const { return node_ && node(node_)->is_object(); }

bool JsonView::asBool(bool fallback) const { return isBool() ? node(node_)->get<bool>() : fallback; }
double JsonView::asNumber(double fallback) const { return isNumber() ? node(node_)->get<double>() : fallback; }
int64_t JsonView::asInt(int64_t fallback) const {
  if (!isNumber()) return fallback;
  const json& j = *node(node_);
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (j.is_number_integer()) return j.get<int64_t>();
  // A float beyond the int64 range (or NaN) would be undefined behaviour to convert.
  double d = j.get<double>();
  if (std::isnan(d)) return fallback;
  if (d >= 9.2233720368547748e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}
bool JsonView::intValue(int64_t& out) const {
  if (!isInteger()) return false;
  const json& j = *node(node_);
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
  out = asInt();
  return true;
}
std::string JsonView::asString(std::string fallback) const {
  return isString() ? node(node_)->get<std::string>() : fallback;
}

size_t JsonView::size() const {
  if (!node_) return 0;
  const json& j = *node(node_);
  return (j.is_array() || j.is_object()) ? j.size() : 0;
}

JsonView JsonView::operator[](size_t i) const {
  if (!isArray() || i >= node(node_)->size()) return JsonView();
  return JsonView(&(*node(node_))[i]);
}

JsonView JsonView::get(std::string_view key) const {
  if (!isObject()) return JsonView();
  const json& j = *node(node_);
  auto it = j.find(std::string(key));
  return it == j.end() ? JsonView() : JsonView(&*it);
}

std::vector<std::string> JsonView::keys() const {
  std::vector<std::string> out;
  if (!isObject()) return out;
  for (auto it = node(node_)->begin(); it != node(node_)->end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::pair<std::string, JsonView>> JsonView::members() const {
  std::vector<std::pair<std::string, JsonView>> out;
  if (!isObject()) return out;
  for (auto it = node(node_)->begin(); it != node(node_)->end(); ++it) out.emplace_back(it.key(), JsonView(&*it));
  return out;
}

std::string JsonView::dump() const {
  if (!node_) return "null";
  return node(node_)->dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* JsonView::typeName() const {
  if (!node_) return "nothing";
  return node(node_)->type_name();
}

struct JsonDocument::Impl {
  json value;
};

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

namespace {

// Deepest nesting of arrays and objects, skipping strings and comments; stops counting once
// past `limit`. Returns the byte offset where the limit was passed, or npos.
size_t findTooDeep(std::string_view t, int limit) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"') {
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
      while (i < t.size() && t[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      size_t end = t.find("*/", i + 2);
      i = end == std::string_view::npos ? t.size() : end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace

JsonDocument JsonDocument::parse(std::string_view text) {
  JsonDocument doc;
  doc.impl_ = std::make_unique<Impl>();
  if (size_t at = findTooDeep(text, kMaxDepth); at != std::string_view::npos) {
    doc.error_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels at byte " + std::to_string(at);
    return doc;
  }
  try {
    doc.impl_->value = json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    doc.ok_ = true;
  } catch (const json::exception& e) {
    doc.error_ = e.what();
    doc.ok_ = false;
  }
  return doc;
}

JsonView JsonDocument::root() const { return (impl_ && ok_) ? JsonView(&impl_->value) : JsonView(); }

// -- writer ------------------------------------------------------------------------------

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
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, ec == std::errc() ? end : buf);
}

void JsonWriter::string(std::string_view s) {
  separate();
  quote(s);
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, surrogates or values past
// U+10FFFF), or 0.
size_t utf8Length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xc0) != 0x80) return 0;
  return n;
}

}  // namespace

void JsonWriter::quote(std::string_view s) {
  out_ += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Text from outside (a damaged store, a file) may hold any bytes; what is written is
      // always valid JSON, with U+FFFD for each byte that is not part of valid UTF-8.
      if (const size_t n = utf8Length(s, i)) {
        out_.append(s.substr(i, n));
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

void JsonWriter::raw(std::string_view j) {
  separate();
  out_ += j;
}

}  // namespace kw
