#pragma once
// JSON without exposing the parser: a read-only view over a parsed document, a compact
// writer, and a mapping of plain records. A record lists its members once:
//
//   struct Session { std::optional<std::string> id; int games = 0;
//     template <class V> void fields(V& v) { v("id", id); v("games", games); } };
//
// toJson writes the members in that order (an unset optional as null); fromJson reads them
// by name and leaves absent ones as they were. Errors come back as values, never thrown.
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kw {

class JsonView {
 public:
  JsonView() = default;
  explicit JsonView(const void* node) : node_(node) {}

  bool exists() const { return node_ != nullptr; }
  bool isNull() const;
  bool isBool() const;
  bool isNumber() const;
  bool isInteger() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;

  bool asBool(bool fallback = false) const;
  double asNumber(double fallback = 0.0) const;
  int64_t asInt(int64_t fallback = 0) const;  ///< clamped to the int64 range
  /// The exact integer value; false when not an integer or beyond the int64 range.
  bool intValue(int64_t& out) const;
  std::string asString(std::string fallback = {}) const;

  size_t size() const;                       ///< elements of an array or members of an object
  JsonView operator[](size_t i) const;       ///< missing view when out of range
  JsonView get(std::string_view key) const;  ///< missing view when absent
  bool has(std::string_view key) const { return get(key).exists(); }
  std::vector<std::string> keys() const;  ///< members in document order
  /// Members in document order with their values: one pass, where get() per key of a large
  /// object would be quadratic.
  std::vector<std::pair<std::string, JsonView>> members() const;
  /// The i-th member's key and value of an object (i < size()), copying nothing: the scene
  /// builder walks some 3,000 objects and components at start.
  std::string_view keyAt(size_t i) const;
  JsonView valueAt(size_t i) const;
  std::string dump() const;  ///< compact text of this value
  const char* typeName() const;

 private:
  const void* node_ = nullptr;
};

class JsonDocument {
 public:
  JsonDocument();
  ~JsonDocument();
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  /// Arrays and objects may nest this deep; deeper text is refused, the parse stopping where
  /// it passes the bound (the document's own recursion would otherwise overflow the stack).
  static constexpr int kMaxDepth = 256;
  /// Parses `text`; comments are allowed. On failure ok() is false and error() says why.
  static JsonDocument parse(std::string_view text);
  /// The same through the JSON library's parser alone. `parse` reads the common document
  /// with a quicker reader of its own and hands everything else to the library; the two
  /// always agree (the tests and a fuzz target hold them to it).
  static JsonDocument parseWithLibrary(std::string_view text);
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  JsonView root() const;

  struct Impl;  ///< the parsed tree and its storage (Json.cpp)

 private:
  std::unique_ptr<Impl> impl_;
  bool ok_ = false;
  std::string error_;
};

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);
  void null();
  void boolean(bool b);
  void integer(int64_t v);
  void number(double v);
  void string(std::string_view s);
  /// Inserts already-encoded JSON text as one value.
  void raw(std::string_view json);
  const std::string& str() const { return out_; }

 private:
  void separate();
  void quote(std::string_view s);
  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool afterKey_ = false;
};

// -- record mapping ----------------------------------------------------------------------

template <class T, class = void>
struct IsJsonRecord : std::false_type {};
struct JsonFieldProbe {
  template <class M>
  void operator()(const char*, M&) {}
};
template <class T>
struct IsJsonRecord<T, std::void_t<decltype(std::declval<T&>().fields(std::declval<JsonFieldProbe&>()))>>
    : std::true_type {};

template <class T, class = void>
struct JsonCodec;

template <class T>
void writeJson(JsonWriter& w, const T& v) {
  JsonCodec<T>::write(w, v);
}
/// Reads `in` into `out`; false with a message naming the member path on a type mismatch.
template <class T>
bool readJson(JsonView in, T& out, std::string& error) {
  return JsonCodec<T>::read(in, out, error);
}

template <>
struct JsonCodec<bool> {
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
  static bool read(JsonView in, bool& out, std::string& err) {
    if (in.isBool()) {
      out = in.asBool();
      return true;
    }
    if (in.isInteger()) {
      out = in.asInt() != 0;
      return true;
    }
    err = std::string("expected a boolean, found ") + in.typeName();
    return false;
  }
};
template <>
struct JsonCodec<std::string> {
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
  static bool read(JsonView in, std::string& out, std::string& err) {
    if (in.isString()) {
      out = in.asString();
      return true;
    }
    if (in.isNull()) {
      out.clear();
      return true;
    }
    err = std::string("expected a string, found ") + in.typeName();
    return false;
  }
};
template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void write(JsonWriter& w, T v) {
    if constexpr (std::is_integral_v<T>)
      w.integer(static_cast<int64_t>(v));
    else
      w.number(static_cast<double>(v));
  }
  static bool read(JsonView in, T& out, std::string& err) {
    if (!in.isNumber()) {
      err = std::string("expected a number, found ") + in.typeName();
      return false;
    }
    if constexpr (std::is_integral_v<T>) {
      if (!in.isInteger()) {
        err = "expected an integer";
        return false;
      }
      // Refused rather than wrapped: 4294967296 must not read as 0.
      int64_t v = 0;
      if (!in.intValue(v) || v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
        err = "integer out of range " + std::to_string(static_cast<int64_t>(std::numeric_limits<T>::min())) + " to " +
              std::to_string(std::numeric_limits<T>::max());
        return false;
      }
      out = static_cast<T>(v);
    } else {
      const double d = in.asNumber();
      if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
        err = "number out of range";
        return false;
      }
      out = static_cast<T>(d);
    }
    return true;
  }
};
template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void write(JsonWriter& w, T v) { w.integer(static_cast<int64_t>(v)); }
  static bool read(JsonView in, T& out, std::string& err) {
    std::underlying_type_t<T> raw{};
    if (!JsonCodec<std::underlying_type_t<T>>::read(in, raw, err)) return false;
    out = static_cast<T>(raw);
    return true;
  }
};
template <class T>
struct JsonCodec<std::optional<T>> {
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v)
      writeJson(w, *v);
    else
      w.null();
  }
  static bool read(JsonView in, std::optional<T>& out, std::string& err) {
    if (in.isNull()) {
      out.reset();
      return true;
    }
    T value{};
    if (!readJson(in, value, err)) return false;
    out = std::move(value);
    return true;
  }
};
template <class T>
struct JsonCodec<std::vector<T>> {
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.beginArray();
    for (const auto& e : v) writeJson(w, e);
    w.endArray();
  }
  static bool read(JsonView in, std::vector<T>& out, std::string& err) {
    if (in.isNull()) {
      out.clear();
      return true;
    }
    if (!in.isArray()) {
      err = std::string("expected an array, found ") + in.typeName();
      return false;
    }
    std::vector<T> result(in.size());
    for (size_t i = 0; i < result.size(); ++i)
      if (!readJson(in[i], result[i], err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
    out = std::move(result);
    return true;
  }
};
template <class T>
struct JsonCodec<std::map<std::string, T>> {
  static void write(JsonWriter& w, const std::map<std::string, T>& v) {
    w.beginObject();
    for (const auto& [k, e] : v) {
      w.key(k);
      writeJson(w, e);
    }
    w.endObject();
  }
  static bool read(JsonView in, std::map<std::string, T>& out, std::string& err) {
    if (!in.isObject()) {
      err = std::string("expected an object, found ") + in.typeName();
      return false;
    }
    std::map<std::string, T> result;
    for (const auto& k : in.keys())
      if (!readJson(in.get(k), result[k], err)) {
        err = k + ": " + err;
        return false;
      }
    out = std::move(result);
    return true;
  }
};
/// A dictionary that keeps its insertion order (JSON objects whose order matters).
template <class T>
using OrderedDict = std::vector<std::pair<std::string, T>>;
template <class T>
struct JsonCodec<std::vector<std::pair<std::string, T>>> {
  static void write(JsonWriter& w, const OrderedDict<T>& v) {
    w.beginObject();
    for (const auto& [k, e] : v) {
      w.key(k);
      writeJson(w, e);
    }
    w.endObject();
  }
  static bool read(JsonView in, OrderedDict<T>& out, std::string& err) {
    if (!in.isObject()) {
      err = std::string("expected an object, found ") + in.typeName();
      return false;
    }
    OrderedDict<T> result;
    for (const auto& k : in.keys()) {
      T value{};
      if (!readJson(in.get(k), value, err)) {
        err = k + ": " + err;
        return false;
      }
      result.emplace_back(k, std::move(value));
    }
    out = std::move(result);
    return true;
  }
};
template <int N>
struct JsonVecCodec {
  template <class V>
  static void write(JsonWriter& w, const V& v) {
    w.beginArray();
    for (int i = 0; i < N; ++i) w.number(v[i]);
    w.endArray();
  }
  template <class V>
  static bool read(JsonView in, V& out, std::string& err) {
    static const char* names[] = {"x", "y", "z", "w"};
    const bool array = in.isArray() && in.size() == N;
    if (!array && !in.isObject()) {
      err = "expected an array of " + std::to_string(N) + " numbers";
      return false;
    }
    V result = out;
    for (int i = 0; i < N; ++i) {
      JsonView e = array ? in[i] : in.get(names[i]);
      if (!array && !e.exists()) continue;  // {"y": 2} keeps the other components
      float f = 0;
      if (!JsonCodec<float>::read(e, f, err)) {
        err = std::string(names[i]) + ": " + err;
        return false;
      }
      result[i] = f;
    }
    out = result;
    return true;
  }
};
template <>
struct JsonCodec<glm::vec2> : JsonVecCodec<2> {};
template <>
struct JsonCodec<glm::vec3> : JsonVecCodec<3> {};
template <>
struct JsonCodec<glm::vec4> : JsonVecCodec<4> {};

struct JsonRecordWriter {
  JsonWriter& w;
  template <class M>
  void operator()(const char* name, const M& member) {
    w.key(name);
    writeJson(w, member);
  }
};
struct JsonRecordReader {
  JsonView in;
  std::string& err;
  bool ok = true;
  template <class M>
  void operator()(const char* name, M& member) {
    if (!ok) return;
    JsonView v = in.get(name);
    if (!v.exists()) return;
    if (!readJson(v, member, err)) {
      err = std::string(name) + ": " + err;
      ok = false;
    }
  }
};
template <class T>
struct JsonCodec<T, std::enable_if_t<IsJsonRecord<T>::value>> {
  static void write(JsonWriter& w, const T& v) {
    w.beginObject();
    JsonRecordWriter rw{w};
    const_cast<T&>(v).fields(rw);
    w.endObject();
  }
  static bool read(JsonView in, T& out, std::string& err) {
    if (!in.isObject()) {
      err = std::string("expected an object, found ") + in.typeName();
      return false;
    }
    JsonRecordReader rr{in, err};
    out.fields(rr);
    return rr.ok;
  }
};

template <class T>
std::string toJson(const T& value) {
  JsonWriter w;
  writeJson(w, value);
  return w.str();
}
/// Parses `text` into `out`. On failure `out` keeps what it had and `error` says why.
template <class T>
bool fromJson(std::string_view text, T& out, std::string* error = nullptr) {
  JsonDocument doc = JsonDocument::parse(text);
  std::string err;
  T parsed = out;
  bool ok = doc.ok() && readJson(doc.root(), parsed, err);
  if (!doc.ok()) err = doc.error();
  if (ok)
    out = std::move(parsed);
  else if (error)
    *error = err;
  return ok;
}

}  // namespace kw
