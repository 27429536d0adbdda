/*
 * Answers questions about a parsed JSON value through a view that is no more than a pointer to a
 * node in the document's arena. A view without a node stands for an absent value: lookups that
 * miss return one, and reading it gives the caller's fallback, so chained lookups need no checks
 * between steps. The type tests come first and guard the accessors, because a node's payload is a
 * union and its type says which member may be read. Views and the string views taken from them
 * point into the arena, so they must not outlive the document's storage.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/Json.h"
#include "platform/JsonNode.h"

namespace kw {

namespace {

using Node = JsonNode;
using Type = JsonNode::Type;
const Node* node(const void* p) { return static_cast<const Node*>(p); }

}  // namespace

// True for an absent value as well as a JSON null; typeName() tells the two apart.
bool JsonView::isNull() const { return !node_ || node(node_)->type == Type::Null; }
bool JsonView::isBool() const { return node_ && node(node_)->type == Type::Bool; }
bool JsonView::isNumber() const {
  if (!node_) return false;
  const Type t = node(node_)->type;
  return t == Type::Integer || t == Type::Unsigned || t == Type::Float;
}
bool JsonView::isInteger() const {
  if (!node_) return false;
  const Node& j = *node(node_);
  if (j.type == Type::Integer || j.type == Type::Unsigned) return true;
  // 3.0 written by another encoder is still an integer value.
  if (j.type == Type::Float) {
    double d = j.number;
    // Stays just under 2^53 (about 9.007e15), past which doubles can no longer hold every integer.
    // So 3.0 passes, while 3.5 and 1e16 do not.
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
  }
  return false;
}
bool JsonView::isString() const { return node_ && node(node_)->type == Type::String; }
bool JsonView::isArray() const { return node_ && node(node_)->type == Type::Array; }
bool JsonView::isObject() const { return node_ && node(node_)->type == Type::Object; }

bool JsonView::asBool(bool fallback) const { return isBool() ? node(node_)->boolean : fallback; }
double JsonView::asNumber(double fallback) const {
  if (!node_) return fallback;
  const Node& j = *node(node_);
  switch (j.type) {
    case Type::Integer:
      return static_cast<double>(j.integer);
    case Type::Unsigned:
      return static_cast<double>(j.unsignedInteger);
    case Type::Float:
      return j.number;
    default:
      return fallback;
  }
}
// Clamps instead of wrapping: 18446744073709551615 gives INT64_MAX. Fractions are cut toward zero,
// so -2.7 gives -2.
int64_t JsonView::asInt(int64_t fallback) const {
  if (!isNumber()) return fallback;
  const Node& j = *node(node_);
  if (j.type == Type::Unsigned) {
    uint64_t u = j.unsignedInteger;
    return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (j.type == Type::Integer) return j.integer;
  // A float beyond the int64 range (or NaN) would be undefined behaviour to convert.
  double d = j.number;
  if (std::isnan(d)) return fallback;
  if (d >= 9.2233720368547748e18) return INT64_MAX;
  // The literal rounds to exactly -2^63, which is INT64_MIN itself, so equality loses nothing.
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}
// Stricter than asInt(): a fraction or a value above INT64_MAX is refused rather than cut or
// clamped, and `out` is left untouched.
bool JsonView::intValue(int64_t& out) const {
  if (!isInteger()) return false;
  const Node& j = *node(node_);
  if (j.type == Type::Unsigned && j.unsignedInteger > static_cast<uint64_t>(INT64_MAX)) return false;
  out = asInt();
  return true;
}
std::string JsonView::asString(std::string fallback) const {
  return isString() ? std::string(node(node_)->str()) : fallback;
}

// A string node's size counts bytes, so strings report 0 here like other scalars.
size_t JsonView::size() const {
  if (!node_) return 0;
  const Node& j = *node(node_);
  return (j.type == Type::Array || j.type == Type::Object) ? j.size : 0;
}

JsonView JsonView::operator[](size_t i) const {
  if (!isArray() || i >= node(node_)->size) return JsonView();
  return JsonView(&node(node_)->items[i]);
}

// A linear scan over key, value pairs: member i has its key at items[2 * i] and its value right
// after. The builder has already merged repeated keys, so the first match is the only one.
JsonView JsonView::get(std::string_view key) const {
  if (!isObject()) return JsonView();
  const Node& j = *node(node_);
  for (uint32_t i = 0; i < j.size; ++i)
    if (j.items[2 * i].str() == key) return JsonView(&j.items[2 * i + 1]);
  return JsonView();
}

std::vector<std::string> JsonView::keys() const {
  std::vector<std::string> out;
  if (!isObject()) return out;
  const Node& j = *node(node_);
  out.reserve(j.size);
  for (uint32_t i = 0; i < j.size; ++i) out.emplace_back(j.items[2 * i].str());
  return out;
}

// Keys are copied, but the values are still views into the arena.
std::vector<std::pair<std::string, JsonView>> JsonView::members() const {
  std::vector<std::pair<std::string, JsonView>> out;
  if (!isObject()) return out;
  const Node& j = *node(node_);
  out.reserve(j.size);
  for (uint32_t i = 0; i < j.size; ++i) out.emplace_back(j.items[2 * i].str(), JsonView(&j.items[2 * i + 1]));
  return out;
}

// Together with valueAt(), walks an object by index below size() without the copies keys() and
// members() make.
std::string_view JsonView::keyAt(size_t i) const {
  if (!isObject() || i >= node(node_)->size) return {};
  return node(node_)->items[2 * i].str();
}

JsonView JsonView::valueAt(size_t i) const {
  if (!isObject() || i >= node(node_)->size) return JsonView();
  return JsonView(&node(node_)->items[2 * i + 1]);
}

namespace {

// Appends compact JSON to `out`, recursing once per nesting level; members keep document order.
void dumpNode(std::string& out, const Node& j) {
  switch (j.type) {
    case Type::Null:
      out += "null";
      break;
    case Type::Bool:
      out += j.boolean ? "true" : "false";
      break;
    case Type::Integer:
      out += std::to_string(j.integer);
      break;
    case Type::Unsigned:
      out += std::to_string(j.unsignedInteger);
      break;
    case Type::Float:
      // The library's shortest form, which keeps a point or an exponent ("1.0", "1e+20").
      out += nlohmann::json(j.number).dump();
      break;
    case Type::String: {
      JsonWriter w;
      w.string(j.str());
      out += w.str();
      break;
    }
    case Type::Array:
      out += '[';
      for (uint32_t i = 0; i < j.size; ++i) {
        if (i) out += ',';
        dumpNode(out, j.items[i]);
      }
      out += ']';
      break;
    case Type::Object:
      out += '{';
      for (uint32_t i = 0; i < j.size; ++i) {
        if (i) out += ',';
        JsonWriter w;
        w.string(j.items[2 * i].str());
        out += w.str();
        out += ':';
        dumpNode(out, j.items[2 * i + 1]);
      }
      out += '}';
      break;
  }
}

}  // namespace

std::string JsonView::dump() const {
  if (!node_) return "null";
  std::string out;
  dumpNode(out, *node(node_));
  return out;
}

const char* JsonView::typeName() const {
  if (!node_) return "nothing";
  switch (node(node_)->type) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return "boolean";
    case Type::Integer:
    case Type::Unsigned:
    case Type::Float:
      return "number";
    case Type::String:
      return "string";
    case Type::Array:
      return "array";
    case Type::Object:
      return "object";
  }
  return "nothing";
}

}  // namespace kw
