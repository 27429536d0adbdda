#pragma once
// What emscripten 3.1.6's C++ library lacks of C++20 and the code uses: floating-point
// from_chars and to_chars, and make_unique_for_overwrite. Included ahead of every source of
// the web build (cmake/Web.cmake); the desktop's library has them all.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

namespace kw_compat {
template <class F>
from_chars_result parseFloat(const char* first, const char* last, F& value) {
  // from_chars takes no leading space or plus sign and no hexadecimal form; strtod would.
  if (first == last || *first == ' ' || *first == '+' || (unsigned char)(*first - '\t') < 5)
    return {first, errc::invalid_argument};
  for (const char* c = first; c != last && c - first < 3; ++c)
    if (*c == 'x' || *c == 'X') return {first, errc::invalid_argument};
  const std::string text(first, last);
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  value = static_cast<F>(d);
  return {first + (end - text.c_str()), errc()};
}
}  // namespace kw_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return kw_compat::parseFloat(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return kw_compat::parseFloat(first, last, value);
}

// The shortest form that reads back as the same double.
inline to_chars_result to_chars(char* first, char* last, double value) {
  char buf[40];
  int n = 0;
  for (int precision = 1; precision <= 17; ++precision) {
    n = std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  if (n < 0 || n > last - first) return {last, errc::value_too_large};
  std::memcpy(first, buf, size_t(n));
  return {first + n, errc()};
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return to_chars(first, last, static_cast<double>(value));
}

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() { return unique_ptr<T>(new T); }
#endif

}  // namespace std

#include <bit>
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
