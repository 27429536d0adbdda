/*
 * Parses JSON text into a tree of nodes, gives read access to that tree and writes JSON text. A
 * parse first scans the text for nesting depth, then a recursive descent parser builds the nodes,
 * copying strings and finished child lists into memory the document owns. Views are bare pointers
 * to those nodes, so they must not outlive their document, while the source text may go once
 * parsing returns. The writer is independent of the tree: it appends to one string and works out
 * commas from the containers still open, so its calls must come in document order. Dumping a view
 * walks the nodes and borrows the writer for its strings.
 */
#include "platform/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw {

// The document is a tree of fixed-size nodes in one arena, filled by a single pass over the
// text: the content of a scene is some 200 KB of JSON read before the first frame, and a
// general DOM (a heap block per value, maps per object) spent most of that time allocating
// and freeing. Objects keep their members in document order; a repeated key keeps its first
// place and its last value.
struct JsonNode {
  // The parser stores a whole number as Integer when it is written with a minus sign and as
  // Unsigned otherwise, so 5 is Unsigned and -5 is Integer. Code that reads whole numbers has to
  // handle both.
  enum class Type : uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  uint32_t size = 0;  // bytes of a string; elements of an array; members of an object
  // `type` decides which member may be read. Nothing here owns memory, so a node can be copied
  // freely and dropped without a destructor call, which the arena relies on.
  union {
    int64_t integer;
    uint64_t unsignedInteger;
    double number;
    const char* text;       // string bytes, not terminated
    const JsonNode* items;  // array elements; object members as key, value pairs
  };
  JsonNode() : integer(0) {}
  // Valid for String nodes alone; the length comes from `size` because the bytes carry no
  // terminator.
  std::string_view str() const { return {text, size}; }
};

namespace {

using Node = JsonNode;
using Type = JsonNode::Type;
// Views hold an untyped pointer so that the header need not know the node type. The cast is right
// only while every view is given a JsonNode or null.
const Node* node(const void* p) { return static_cast<const Node*>(p); }

}  // namespace

// A missing view counts as null, so absent and explicit null look alike here; exists() tells them
// apart. The other type tests answer false for a missing view.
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
    // The bound lies just under 2^53 (about 9.007e15), below which a double holds whole numbers
    // exactly. So 3.0 passes, while 3.5 and 1e16 do not.
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
  }
  return false;
}
bool JsonView::isString() const { return node_ && node(node_)->type == Type::String; }
bool JsonView::isArray() const { return node_ && node(node_)->type == Type::Array; }
bool JsonView::isObject() const { return node_ && node(node_)->type == Type::Object; }

// No conversion takes place: a number or string gives the fallback, not its truth value.
bool JsonView::asBool(bool fallback) const { return isBool() ? node(node_)->boolean : fallback; }
// Whole numbers beyond 2^53 may be rounded on the way to double; asInt and intValue keep them
// exact.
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
// Clamps instead of failing: 18446744073709551615 gives INT64_MAX and -1e300 gives INT64_MIN. A
// fraction is cut towards zero, so -2.7 gives -2. The fallback serves non-numbers and NaN.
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
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}
// Refuses what asInt would clamp or cut: 18446744073709551615 and 2.5 both return false and leave
// `out` untouched. The range test must precede asInt, whose clamped result could not be told from
// a real INT64_MAX.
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

size_t JsonView::size() const {
  if (!node_) return 0;
  const Node& j = *node(node_);
  // The type test matters because a String node keeps its byte count in the same field, which must
  // not pass for an element count.
  return (j.type == Type::Array || j.type == Type::Object) ? j.size : 0;
}

// Works on arrays alone; an object gives a missing view, as an index past the end does. Since a
// missing view answers further lookups with another missing view, lookups can be chained without a
// check at each step.
JsonView JsonView::operator[](size_t i) const {
  if (!isArray() || i >= node(node_)->size) return JsonView();
  return JsonView(&node(node_)->items[i]);
}

// Scans the members in order, so the cost grows with the size of the object. Member i has its key
// at items[2i] and its value at items[2i + 1]; the parser leaves no repeated keys, so the first
// match is the only one.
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

// The keys are copies, but the views still point into the document and share its lifetime.
std::vector<std::pair<std::string, JsonView>> JsonView::members() const {
  std::vector<std::pair<std::string, JsonView>> out;
  if (!isObject()) return out;
  const Node& j = *node(node_);
  out.reserve(j.size);
  for (uint32_t i = 0; i < j.size; ++i) out.emplace_back(j.items[2 * i].str(), JsonView(&j.items[2 * i + 1]));
  return out;
}

namespace {

// The exponent of a written float: a sign and at least two digits ("1e+20", "1e-05").
char* appendExponent(char* out, int e) {
  *out++ = e < 0 ? '-' : '+';
  // Negated as an int first, so -5 becomes 5 and is padded to "-05". Three digits are enough, as a
  // double's decimal exponent stays within about -324 to 308.
  unsigned k = static_cast<unsigned>(e < 0 ? -e : e);
  if (k < 10) {
    *out++ = '0';
    *out++ = static_cast<char>('0' + k);
  } else if (k < 100) {
    *out++ = static_cast<char>('0' + k / 10);
    *out++ = static_cast<char>('0' + k % 10);
  } else {
    *out++ = static_cast<char>('0' + k / 100);
    *out++ = static_cast<char>('0' + k / 10 % 10);
    *out++ = static_cast<char>('0' + k % 10);
  }
  return out;
}

// Shortest digits that read back as `v`, plain between 1e-4 and 1e15 and always with a point
// or an exponent, so that a float reads back as a float ("1.0", "0.001", "1e+20").
void writeFloat(std::string& out, double v) {
  // JSON has no spelling for NaN or infinity, so both become null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Zero is handled apart because the comparison below cannot see the sign of -0.0, which signbit
  // keeps.
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  if (v < 0) {
    out += '-';
    v = -v;
  }
  char sci[32];
  // to_chars without a precision gives the shortest digits that read back exactly. One byte of the
  // buffer is held back for the terminator that atoi needs.
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  *end = '\0';
  // sci is "d[.ddd]e[+-]x": gather the digits and the decimal exponent.
  char digits[24];
  int k = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[k++] = *p;
  int exp10 = std::atoi(p + 1);
  // `n` counts the digits before the decimal point: 12.5 is "1.25e+01", so the digits are 125, k
  // is 3 and n is 2. The branches below choose the layout from k and n alone.
  const int n = exp10 + 1;  // position of the point after the first digit
  constexpr int kMinExp = -4, kMaxExp = 15;
  char buf[64];
  char* o = buf;
  // All digits lie before the point, so zeros fill the gap: 1500 has digits 15 and n = 4, giving
  // "15", "00" and ".0". The added ".0" keeps it a float when read again.
  if (k <= n && n <= kMaxExp) {
    o = std::copy(digits, digits + k, o);
    o = std::fill_n(o, n - k, '0');
    *o++ = '.';
    *o++ = '0';
  } else if (0 < n && n <= kMaxExp) {
    o = std::copy(digits, digits + n, o);
    *o++ = '.';
    o = std::copy(digits + n, digits + k, o);
  } else if (kMinExp < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -n, '0');
    o = std::copy(digits, digits + k, o);
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      o = std::copy(digits + 1, digits + k, o);
    }
    *o++ = 'e';
    o = appendExponent(o, n - 1);
  }
  out.append(buf, o);
}

// Recurses once per nesting level and appends to one shared string, with no white space.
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
      writeFloat(out, j.number);
      break;
    case Type::String: {
      // A fresh writer has no open container and so adds no comma; it is used here for its
      // escaping.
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

// A missing view dumps as null, so the result is JSON text either way.
std::string JsonView::dump() const {
  if (!node_) return "null";
  std::string out;
  dumpNode(out, *node(node_));
  return out;
}

// Feeds messages such as "expected a number, found string". The three numeric node types share one
// name, and a missing view is told apart from null.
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

// Owns all that a parsed tree needs. Strings and child lists are carved from the blocks and
// released together with them, never one by one.
struct JsonDocument::Impl {
  Node root;
  // Blocks of nodes and string bytes; nodes and views point into them, so they never move.
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  std::byte* free = nullptr;
  size_t left = 0;

  // Hands out memory by advancing `free`. Sizes are rounded up to the node alignment, so with
  // 8-byte alignment a 13-byte string takes 16 and a node list may follow it directly. When a
  // request does not fit, a new block begins and the rest of the old one stays unused. `hint` sets
  // the size of a new block, at least 4096 bytes. A zero-byte request before the first block
  // returns null.
  void* allocate(size_t bytes, size_t hint) {
    bytes = (bytes + alignof(Node) - 1) & ~(alignof(Node) - 1);
    if (bytes > left) {
      const size_t size = std::max(bytes, std::max<size_t>(hint, 4096));
      blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      free = blocks.back().get();
      left = size;
    }
    void* p = free;
    free += bytes;
    left -= bytes;
    return p;
  }
};

// These members are defined here, not in the header, because unique_ptr needs the complete Impl to
// delete it.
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
      // Brackets inside a string must not count. A backslash skips the byte after it, so an
      // escaped quote does not end the string early.
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
      while (i < t.size() && t[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      size_t end = t.find("*/", i + 2);
      // Stops on the closing slash, which the loop's own increment then steps over.
      i = end == std::string_view::npos ? t.size() : end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Strict JSON (RFC 8259) plus // and /* */ comments, strings checked to be UTF-8. Depth is
// bounded by findTooDeep before it runs, so the recursion is too.
class Parser {
 public:
  // Keeps a view of the text and a reference to the document storage, so both must outlive the
  // parser.
  Parser(std::string_view text, JsonDocument::Impl& doc) : t_(text), doc_(doc) {}

  // Steps are joined with && so that the first failure stops the rest. `error` is written only on
  // failure.
  bool parseDocument(Node& root, std::string& error) {
    if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;  // a byte order mark
    bool ok = skipSpace() && value(root, "value") && skipSpace();
    // A NUL byte ends the text, as it does for C strings written to a file whole.
    if (ok && i_ < t_.size() && t_[i_] != '\0')
      ok = fail("value", "unexpected content after the value; expected end of input");
    if (!ok) error = error_;
    return ok;
  }

 private:
  bool fail(const char* context, const std::string& what) {
    if (!error_.empty()) return false;
    size_t line = 1, column = 0;
    for (size_t k = 0; k < i_ && k < t_.size(); ++k) {
      if (t_[k] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    error_ = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column + 1) +
             ": syntax error while parsing " + context + " - " + what;
    return false;
  }

  // Skips white space and comments; false on an unterminated or malformed comment.
  bool skipSpace() {
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
      } else if (c == '/') {
        if (i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
          i_ += 2;
          while (i_ < t_.size() && t_[i_] != '\n' && t_[i_] != '\r' && t_[i_] != '\0') ++i_;
        } else if (i_ + 1 < t_.size() && t_[i_ + 1] == '*') {
          const size_t end = t_.find("*/", i_ + 2);
          // A NUL ends the text, so a closing mark found beyond one does not count and the comment
          // is unterminated.
          if (end == std::string_view::npos || t_.substr(i_, end - i_).find('\0') != std::string_view::npos) {
            i_ = t_.size();
            return fail("value", "invalid comment; missing closing '*/'");
          }
          i_ = end + 2;
        } else {
          return fail("value", "invalid comment; expecting '/' or '*' after '/'");
        }
      } else {
        break;
      }
    }
    return true;
  }

  // Checks the word's own letters only. In "trueish" the first four are accepted and the caller
  // then rejects the "i" as unexpected content.
  bool literal(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return fail("value", "invalid literal");
    i_ += word.size();
    return true;
  }

  // Picks the reader from the first byte. Callers skip white space before and after; on success i_
  // stands just past the value. `out` may be half filled on failure, which does no harm because
  // parse drops the whole tree.
  bool value(Node& out, const char* context) {
    if (i_ >= t_.size()) return fail(context, "unexpected end of input; expected a value");
    switch (t_[i_]) {
      case '{':
        return object(out);
      case '[':
        return array(out);
      case '"':
        out.type = Type::String;
        return string(out);
      case 't':
        out.type = Type::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.type = Type::Bool;
        out.boolean = false;
        return literal("false");
      case 'n':
        out.type = Type::Null;
        return literal("null");
      default:
        if (t_[i_] == '-' || (t_[i_] >= '0' && t_[i_] <= '9')) return number(out);
        return fail(context, "unexpected character; expected a value");
    }
  }

  // Copies the nodes gathered since `from` into the document; they never move again.
  const Node* keep(size_t from) {
    const size_t n = stack_.size() - from;
    if (n == 0) return nullptr;
    void* p = doc_.allocate(n * sizeof(Node), t_.size() * 2);
    Node* nodes = static_cast<Node*>(p);
    // The arena memory holds no objects yet, so the nodes are constructed in place, not assigned.
    std::uninitialized_copy(stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end(), nodes);
    stack_.resize(from);
    return nodes;
  }

  bool array(Node& out) {
    ++i_;
    const size_t from = stack_.size();
    if (!skipSpace()) return false;
    if (i_ < t_.size() && t_[i_] == ']') {
      ++i_;
    } else {
      for (;;) {
        // Parsed into a local, not into a stack slot, because nested values push onto stack_ and
        // may move its storage.
        Node v;
        if (!value(v, "array") || !skipSpace()) return false;
        stack_.push_back(v);
        if (i_ >= t_.size()) return fail("array", "unexpected end of input; expected ']'");
        if (t_[i_] == ',') {
          ++i_;
          // After a comma the loop goes back to require a value, so a trailing comma as in [1,] is
          // an error.
          if (!skipSpace()) return false;
          continue;
        }
        if (t_[i_] == ']') {
          ++i_;
          break;
        }
        return fail("array", "unexpected character; expected ']'");
      }
    }
    // The node stores its count in 32 bits, so a larger one is refused before the cast could cut
    // it.
    if (stack_.size() - from > UINT32_MAX) return fail("array", "too many elements");
    out.type = Type::Array;
    out.size = static_cast<uint32_t>(stack_.size() - from);
    out.items = keep(from);
    return true;
  }

  // Pushes two nodes per member, key then value, which is the layout get, keys and members index
  // by 2i. A comma must be followed by another key, so {"a":1,} fails.
  bool object(Node& out) {
    ++i_;
    const size_t from = stack_.size();
    if (!skipSpace()) return false;
    if (i_ < t_.size() && t_[i_] == '}') {
      ++i_;
    } else {
      for (;;) {
        if (i_ >= t_.size() || t_[i_] != '"') return fail("object key", "expected string literal");
        Node key;
        key.type = Type::String;
        if (!string(key) || !skipSpace()) return false;
        if (i_ >= t_.size() || t_[i_] != ':') return fail("object separator", "expected ':'");
        ++i_;
        Node v;
        if (!skipSpace() || !value(v, "object value") || !skipSpace()) return false;
        // A repeated key keeps its first place and takes the last value.
        bool repeated = false;
        // {"a":1,"b":2,"a":3} becomes a = 3, b = 2. Keys are compared after decoding, so an
        // escaped spelling matches a plain one. Every new key is checked against all earlier ones,
        // so the cost is quadratic in the members of one object.
        for (size_t k = from; k < stack_.size(); k += 2)
          if (stack_[k].str() == key.str()) {
            stack_[k + 1] = v;
            repeated = true;
            break;
          }
        if (!repeated) {
          stack_.push_back(key);
          stack_.push_back(v);
        }
        if (i_ >= t_.size()) return fail("object", "unexpected end of input; expected '}'");
        if (t_[i_] == ',') {
          ++i_;
          if (!skipSpace()) return false;
          continue;
        }
        if (t_[i_] == '}') {
          ++i_;
          break;
        }
        return fail("object", "unexpected character; expected '}'");
      }
    }
    if ((stack_.size() - from) / 2 > UINT32_MAX) return fail("object", "too many members");
    out.type = Type::Object;
    out.size = static_cast<uint32_t>((stack_.size() - from) / 2);
    out.items = keep(from);
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // i_ moves past the four digits only on success, which leaves the reported position at their
  // start on failure.
  bool hex4(unsigned& out) {
    if (i_ + 4 > t_.size()) return fail("value", "invalid string: '\\u' must be followed by 4 hex digits");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex(t_[i_ + k]);
      if (h < 0) return fail("value", "invalid string: '\\u' must be followed by 4 hex digits");
      out = out * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return true;
  }

  // Encodes one code point in one to four bytes: U+00E9 becomes C3 A9. The caller has already
  // ruled out lone surrogates.
  static void appendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xc0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xe0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      s += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      s += static_cast<char>(0xf0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      s += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }

  // Length of the well-formed UTF-8 sequence at t_[i] (no overlongs, surrogates or values
  // past U+10FFFF), or 0.
  size_t utf8Length(size_t i) const {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(t_[k]); };
    const unsigned char c = at(i);
    size_t n = 0;
    // Range allowed for the second byte, narrowed for four lead bytes. After E0, anything below A0
    // would be an overlong form; after ED, anything above 9F a surrogate. After F0, below 90 is
    // overlong; after F4, above 8F lies past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xbf;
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
    // The length test comes first so that the second byte is read only when the whole sequence
    // lies within the text.
    if (i + n > t_.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
      if ((at(i + k) & 0xc0) != 0x80) return 0;
    return n;
  }

  // At the opening quote. Text without escapes is copied as it is; escapes go through a
  // scratch string.
  bool string(Node& out) {
    ++i_;
    const size_t begin = i_;
    bool escaped = false;
    scratch_.clear();
    for (;;) {
      if (i_ >= t_.size()) return fail("value", "invalid string: missing closing quote");
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') break;
      if (c < 0x20) return fail("value", "invalid string: control character must be escaped");
      if (c >= 0x80) {
        const size_t n = utf8Length(i_);
        if (!n) return fail("value", "invalid string: ill-formed UTF-8 byte");
        if (escaped) scratch_.append(t_.substr(i_, n));
        i_ += n;
        continue;
      }
      if (c != '\\') {
        if (escaped) scratch_ += static_cast<char>(c);
        ++i_;
        continue;
      }
      // At the first escape the plain text read so far moves to scratch_, and from then on every
      // piece is appended there. Strings without escapes never touch it.
      if (!escaped) {
        scratch_.assign(t_.substr(begin, i_ - begin));
        escaped = true;
      }
      if (++i_ >= t_.size()) return fail("value", "invalid string: missing closing quote");
      switch (t_[i_++]) {
        case '"':
          scratch_ += '"';
          break;
        case '\\':
          scratch_ += '\\';
          break;
        case '/':
          scratch_ += '/';
          break;
        case 'b':
          scratch_ += '\b';
          break;
        case 'f':
          scratch_ += '\f';
          break;
        case 'n':
          scratch_ += '\n';
          break;
        case 'r':
          scratch_ += '\r';
          break;
        case 't':
          scratch_ += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xd800 && cp <= 0xdbff) {
            unsigned low = 0;
            if (t_.substr(i_, 2) != "\\u")
              return fail("value", "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
            i_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xdc00 || low > 0xdfff)
              return fail("value", "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          } else if (cp >= 0xdc00 && cp <= 0xdfff) {
            return fail("value", "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
          }
          appendUtf8(scratch_, cp);
          break;
        }
        default:
          // Steps back so that the error points at the offending character, not the one after it.
          --i_;
          return fail("value", "invalid string: forbidden character after backslash");
      }
    }
    const std::string_view text = escaped ? std::string_view(scratch_) : t_.substr(begin, i_ - begin);
    ++i_;  // the closing quote
    if (text.size() > UINT32_MAX) return fail("value", "string too long");
    // Copied because scratch_ is reused by the next string and the source text may be gone when
    // the view is read.
    char* copy = static_cast<char*>(doc_.allocate(text.size(), t_.size()));
    // An empty string may have been given a null pointer, which memcpy must not receive even for
    // zero bytes.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    out.text = copy;
    out.size = static_cast<uint32_t>(text.size());
    return true;
  }

  bool number(Node& out) {
    const size_t begin = i_;
    const bool negative = t_[i_] == '-';
    if (negative) ++i_;
    const auto digit = [&](size_t k) { return k < t_.size() && t_[k] >= '0' && t_[k] <= '9'; };
    if (!digit(i_)) return fail("value", "invalid number; expected digit after '-'");
    // A leading zero stands alone: "01" reads as 0 and the caller then rejects the "1".
    if (t_[i_] == '0') {
      ++i_;
    } else {
      while (digit(i_)) ++i_;
    }
    bool isFloat = false;
    if (i_ < t_.size() && t_[i_] == '.') {
      ++i_;
      if (!digit(i_)) return fail("value", "invalid number; expected digit after '.'");
      while (digit(i_)) ++i_;
      // A fraction or an exponent makes the value a float even when it is whole, so 3.0 and 1e2
      // are stored as Float.
      isFloat = true;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (!digit(i_)) return fail("value", "invalid number; expected digit after exponent sign");
      while (digit(i_)) ++i_;
      isFloat = true;
    }
    const char* first = t_.data() + begin;
    const char* last = t_.data() + i_;
    if (!isFloat) {
      // Integers that do not fit 64 bits are read as floats.
      if (negative) {
        int64_t v = 0;
        // The end pointer must equal `last`, so a partial read is not accepted. On overflow
        // control falls through to the float path: 18446744073709551616 is stored as a double.
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          out.type = Type::Integer;
          out.integer = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          out.type = Type::Unsigned;
          out.unsignedInteger = v;
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    // from_chars reports the same error for too large and too small and leaves `d` unset, so
    // strtod decides: 1e-400 becomes zero, 1e400 infinity. strtod needs a terminated string, hence
    // the copy.
    if (r.ec == std::errc::result_out_of_range) {
      // Too small rounds to zero or a subnormal as strtod would; too large is refused below.
      std::string copy(first, last);
      d = std::strtod(copy.c_str(), nullptr);
    } else if (r.ec != std::errc() || r.ptr != last) {
      return fail("value", "invalid number");
    }
    if (!std::isfinite(d)) {
      // Sets the message directly, so this error quotes the number and carries no line or column.
      i_ = begin;
      error_ = "number overflow parsing '" + std::string(first, last) + "'";
      return false;
    }
    out.type = Type::Float;
    out.number = d;
    return true;
  }

  std::string_view t_;
  size_t i_ = 0;
  JsonDocument::Impl& doc_;
  std::vector<Node> stack_;  // children of the containers still open
  std::string scratch_;      // an escaped string being decoded
  std::string error_;
};

}  // namespace

// Reports failure through ok() and error(). The depth scan comes before the parser, which recurses
// once per level.
JsonDocument JsonDocument::parse(std::string_view text) {
  JsonDocument doc;
  doc.impl_ = std::make_unique<Impl>();
  if (size_t at = findTooDeep(text, kMaxDepth); at != std::string_view::npos) {
    doc.error_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels at byte " + std::to_string(at);
    return doc;
  }
  try {
    Parser parser(text, *doc.impl_);
    // Allocation failure is caught so that it too arrives as an error value.
    doc.ok_ = parser.parseDocument(doc.impl_->root, doc.error_);
  } catch (const std::bad_alloc&) {
    doc.error_ = "out of memory";
    doc.ok_ = false;
  }
  // Swaps in an empty store, which frees the partly built tree.
  if (!doc.ok_) doc.impl_ = std::make_unique<Impl>();
  return doc;
}

// Gives a missing view after a failed parse. The impl_ test also covers a document that was moved
// from, whose ok_ may still be true. The tree stays in place when the document moves, so earlier
// views then belong to the new owner.
JsonView JsonDocument::root() const { return (impl_ && ok_) ? JsonView(&impl_->root) : JsonView(); }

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
  // Must run before the push, so that the comma is decided by the enclosing container and not by
  // the new one.
  separate();
  out_ += '{';
  first_.push_back(true);
}
void JsonWriter::endObject() {
  out_ += '}';
  // Each end call needs a matching begin, as popping an empty list is undefined. The kind of
  // bracket is not checked.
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

// Must be followed by exactly one value; separate() clears the flag when that value starts.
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

// Writes the shortest form that reads back as the same number. Unlike the float output of dump(),
// a whole value gets no point: 1.0 becomes "1", which parses as an integer.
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
        // The loop adds the last step itself, hence n - 1.
        i += n - 1;
      } else {
        // Only one byte is replaced before checking resumes at the next, so a cut-off E2 82 yields
        // two replacement characters.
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

// Handles the comma but does not check the text, so the caller must pass exactly one complete
// value.
void JsonWriter::raw(std::string_view j) {
  separate();
  out_ += j;
}

}  // namespace kw
