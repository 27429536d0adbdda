#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/Json.h"
#include "platform/JsonNode.h"

namespace kw {

namespace {

using Node = JsonNode;
using Type = JsonNode::Type;

}  // namespace

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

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

// Builds the document's nodes from nlohmann's SAX events: its lexer checks the grammar, the
// UTF-8 and the numbers, and no DOM is made to be copied and freed again. Children gather on
// a stack and move into the arena when their container closes, so a container's items are
// contiguous. Containers nested past `maxDepth` (0: any depth) stop the parse (tooDeep).
class Builder {
 public:
  using json = nlohmann::ordered_json;

  Builder(JsonDocument::Impl& doc, size_t textSize, size_t maxDepth)
      : doc_(doc), hint_(textSize * 2), maxDepth_(maxDepth) {}

  bool null() { return put(Node{}); }
  bool boolean(bool b) {
    Node n;
    n.type = Type::Bool;
    n.boolean = b;
    return put(n);
  }
  bool number_integer(json::number_integer_t v) {
    Node n;
    n.type = Type::Integer;
    n.integer = v;
    return put(n);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Node n;
    n.type = Type::Unsigned;
    n.unsignedInteger = v;
    return put(n);
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    Node n;
    n.type = Type::Float;
    n.number = v;
    return put(n);
  }
  bool string(std::string_view s) { return put(text(s)); }
  bool binary(json::binary_t&) { return false; }  // never in JSON text
  bool start_object(std::size_t) { return open(Type::Object); }
  bool start_array(std::size_t) { return open(Type::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // A repeated key keeps its first place and takes the last value.
  bool key(std::string_view k) {
    Frame& f = frames_.back();
    for (size_t i = f.from; i < stack_.size(); i += 2)
      if (stack_[i].str() == k) {
        f.pending = i + 1;
        return true;
      }
    stack_.push_back(text(k));
    stack_.emplace_back();
    f.pending = stack_.size() - 1;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error = e.what();
    return false;
  }

  Node root;
  std::string error;     // why the text was refused
  bool tooDeep = false;  // the parse stopped at a container past maxDepth

 private:
  static constexpr size_t kRoot = SIZE_MAX;
  struct Frame {
    Type type;
    size_t from;     // its first child on the stack
    size_t slot;     // where the finished container goes
    size_t pending;  // an object's slot for the value of its last key
  };

  Node text(std::string_view s) {
    Node n;
    n.type = Type::String;
    n.size = static_cast<uint32_t>(s.size());
    char* bytes = static_cast<char*>(doc_.allocate(s.size(), hint_));
    if (!s.empty()) std::memcpy(bytes, s.data(), s.size());
    n.text = bytes;
    return n;
  }
  size_t slotForValue() {
    if (frames_.empty()) return kRoot;
    if (frames_.back().type == Type::Object) return frames_.back().pending;
    stack_.emplace_back();
    return stack_.size() - 1;
  }
  Node& at(size_t slot) { return slot == kRoot ? root : stack_[slot]; }
  bool put(const Node& n) {
    at(slotForValue()) = n;
    return true;
  }
  bool open(Type t) {
    if (maxDepth_ && frames_.size() >= maxDepth_) {
      tooDeep = true;
      return false;
    }
    const size_t slot = slotForValue();
    frames_.push_back({t, stack_.size(), slot, 0});
    return true;
  }
  bool close() {
    const Frame f = frames_.back();
    frames_.pop_back();
    const size_t count = stack_.size() - f.from;
    if (count > UINT32_MAX) {
      error = "a container with too many items";
      return false;
    }
    Node n;
    n.type = f.type;
    n.size = static_cast<uint32_t>(f.type == Type::Object ? count / 2 : count);
    n.items = nullptr;
    if (count > 0) {
      Node* nodes = static_cast<Node*>(doc_.allocate(count * sizeof(Node), hint_));
      std::uninitialized_copy(stack_.begin() + static_cast<std::ptrdiff_t>(f.from), stack_.end(), nodes);
      stack_.resize(f.from);
      n.items = nodes;
    }
    at(f.slot) = n;
    return true;
  }

  JsonDocument::Impl& doc_;
  size_t hint_;
  size_t maxDepth_;
  std::vector<Node> stack_;
  std::vector<Frame> frames_;
};

// Reads the JSON nearly every document is, a strict subset of what the library reads, into
// the same builder, several times faster than the library's lexer, which handles the text a
// character at a time and gathers every string and number in a buffer of its own: the
// start reads some 250 KB of content. Whatever falls outside the subset (a \u escape, an
// integer of more than 18 digits, a number the conversion refuses, text after the value)
// or is wrong in any way returns false, and the library then parses the text from the
// start: what is accepted, what it reads as and every message stay the library's.
// Carriage returns and NUL bytes never come here (see parse). Recursion is bounded by the
// builder's depth limit.
class QuickReader {
 public:
  QuickReader(std::string_view text, Builder& builder)
      : p_(text.data()), end_(text.data() + text.size()), builder_(builder) {}

  bool read() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;  // a byte order mark
    return space() && value() && space() && p_ == end_;
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // White space and comments, wherever the library allows them: between any two tokens.
  bool space() {
    for (;;) {
      const char* p = p_;  // a local: the member would be stored at every byte
      while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\t')) ++p;
      p_ = p;
      if (end_ - p_ < 2 || *p_ != '/') return true;
      if (p_[1] == '/') {
        const void* nl = std::memchr(p_ + 2, '\n', static_cast<size_t>(end_ - p_ - 2));
        p_ = nl ? static_cast<const char*>(nl) : end_;
      } else if (p_[1] == '*') {
        const std::string_view rest(p_ + 2, static_cast<size_t>(end_ - p_ - 2));
        const size_t close = rest.find("*/");
        if (close == std::string_view::npos) return false;
        p_ += 2 + close + 2;
      } else {
        return false;
      }
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  bool value() {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
        return object();
      case '[':
        return array();
      case '"': {
        std::string_view s;
        return string(s) && builder_.string(s);
      }
      case 't':
        return literal("true") && builder_.boolean(true);
      case 'f':
        return literal("false") && builder_.boolean(false);
      case 'n':
        return literal("null") && builder_.null();
      default:
        return number();
    }
  }

  bool array() {
    ++p_;
    if (!builder_.start_array(0) || !space()) return false;
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return builder_.end_array();
    }
    for (;;) {
      if (!value() || !space() || p_ >= end_) return false;
      if (*p_ == ']') {
        ++p_;
        return builder_.end_array();
      }
      if (*p_ != ',') return false;
      ++p_;
      if (!space()) return false;
    }
  }

  bool object() {
    ++p_;
    if (!builder_.start_object(0) || !space()) return false;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return builder_.end_object();
    }
    for (;;) {
      std::string_view k;
      if (p_ >= end_ || *p_ != '"' || !string(k) || !builder_.key(k) || !space()) return false;
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      if (!space() || !value() || !space() || p_ >= end_) return false;
      if (*p_ == '}') {
        ++p_;
        return builder_.end_object();
      }
      if (*p_ != ',') return false;
      ++p_;
      if (!space()) return false;
    }
  }

  // At the opening quote. A string without escapes is viewed in the text; one with escapes
  // is gathered in a scratch string, which the builder copies before the next string.
  bool string(std::string_view& out) {
    const char* begin = ++p_;
    bool escaped = false;
    for (;;) {
      if (!escaped) {  // the plain run, in a local
        const char* p = p_;
        while (p < end_ && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
               *p != '"' && *p != '\\')
          ++p;
        p_ = p;
      }
      if (p_ >= end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t n = utf8Length(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
        if (n == 0) return false;
        if (escaped) scratch_.append(p_, n);
        p_ += n;
        continue;
      }
      if (c != '\\') {
        if (escaped) scratch_ += static_cast<char>(c);
        ++p_;
        continue;
      }
      if (!escaped) {
        scratch_.assign(begin, p_);
        escaped = true;
      }
      if (++p_ >= end_) return false;
      switch (*p_++) {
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
        default:
          return false;  // \u and anything unknown: the library's
      }
    }
    out = escaped ? std::string_view(scratch_) : std::string_view(begin, static_cast<size_t>(p_ - begin));
    ++p_;  // the closing quote
    return true;
  }

  // The library's types: an integer without sign is unsigned, one with a minus sign signed
  // (-0 too), anything with a fraction or an exponent a double, converted as strtod would
  // (both round correctly).
  bool number() {
    const char* begin = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_ || !digit(*p_)) return false;
    if (*p_ == '0')
      ++p_;
    else
      while (p_ < end_ && digit(*p_)) ++p_;
    bool isFloat = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
      isFloat = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
      isFloat = true;
    }
    if (!isFloat) {
      const char* first = begin + (negative ? 1 : 0);
      if (p_ - first > 18) return false;  // 18 digits always fit either type
      uint64_t v = 0;
      for (const char* q = first; q < p_; ++q) v = v * 10 + static_cast<uint64_t>(*q - '0');
      return negative ? builder_.number_integer(-static_cast<int64_t>(v)) : builder_.number_unsigned(v);
    }
    double d = 0;
    const auto [stop, ec] = std::from_chars(begin, p_, d);
    if (ec != std::errc() || stop != p_ || !std::isfinite(d)) return false;
    static const Builder::json::string_t kNoText;
    return builder_.number_float(d, kNoText);
  }

  const char* p_;
  const char* end_;
  Builder& builder_;
  std::string scratch_;
};

}  // namespace

namespace {

// Where findTooDeep may count other nesting than the parser: the parser ends a `//` comment
// at a carriage return too, and stops at a NUL byte, where the scan goes on.
bool scanMayDiffer(std::string_view text) {
  return std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\0', text.size());
}

}  // namespace

// Text is refused as too deep exactly where findTooDeep finds it so, before anything else is
// said of it. The scan is a second pass over every byte of the start's content
// (docs/costs.md), so it runs only where its answer may differ from the bound the parser keeps
// as it goes:
// when the parse fails, or when the text holds a carriage return or a NUL byte.
JsonDocument JsonDocument::parse(std::string_view text) {
  // Text that may read differently to the depth scan goes to the library; so does any the
  // quick reader does not take whole.
  if (!scanMayDiffer(text)) {
    try {
      JsonDocument doc;
      doc.impl_ = std::make_unique<Impl>();
      Builder builder(*doc.impl_, text.size(), kMaxDepth);
      if (QuickReader(text, builder).read()) {
        doc.impl_->root = builder.root;
        doc.ok_ = true;
        return doc;
      }
    } catch (const std::exception&) {
      // out of memory: the library's path says so in its own words
    }
  }
  return parseWithLibrary(text);
}

JsonDocument JsonDocument::parseWithLibrary(std::string_view text) {
  const bool mayDiffer = scanMayDiffer(text);
  JsonDocument doc;
  for (size_t maxDepth : {static_cast<size_t>(kMaxDepth), size_t{0}}) {
    doc.impl_ = std::make_unique<Impl>();
    doc.ok_ = false;
    doc.error_.clear();
    bool tooDeep = false;
    try {
      Builder builder(*doc.impl_, text.size(), maxDepth);
      doc.ok_ = Builder::json::sax_parse(text.begin(), text.end(), &builder, Builder::json::input_format_t::json,
                                         /*strict=*/true, /*ignore_comments=*/true);
      if (doc.ok_)
        doc.impl_->root = builder.root;
      else
        doc.error_ = builder.error.empty() ? "parse error" : builder.error;
      tooDeep = builder.tooDeep;
    } catch (const std::bad_alloc&) {
      doc.ok_ = false;
      doc.error_ = "out of memory";
    } catch (const std::exception& e) {
      doc.ok_ = false;
      doc.error_ = e.what();
    }
    if (!doc.ok_ || mayDiffer) {
      if (size_t at = findTooDeep(text, kMaxDepth); at != std::string_view::npos) {
        doc.ok_ = false;
        doc.error_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels at byte " + std::to_string(at);
        break;
      }
    }
    // Deeper than the parser's bound but not to the scan (a carriage return ended a comment
    // the scan still skips): the text is let through, as the scan alone let it.
    if (!tooDeep || maxDepth == 0) break;
  }
  if (!doc.ok_) doc.impl_ = std::make_unique<Impl>();
  return doc;
}

JsonView JsonDocument::root() const { return (impl_ && ok_) ? JsonView(&impl_->root) : JsonView(); }

}  // namespace kw
