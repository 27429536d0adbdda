/*
 * Decides whether an address may be opened and, if not, says why. checkUrl() first walks the whole
 * address as UTF-8 and refuses deceptive characters, then splits off the scheme and applies the
 * rules for web or mail addresses. Mail headers are decoded and lowercased before they meet the
 * allowed list, so spelling variants of a name compare equal. printable() makes refused text fit
 * for a log line.
 */
#include "platform/UrlCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace kw {
namespace {

// Decodes one UTF-8 sequence at `i`; false for malformed, overlong or surrogate ones.
bool nextCodePoint(std::string_view s, size_t& i, char32_t& out) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int extra = 0;
  char32_t cp = 0, min = 0;
  if (c < 0x80) {
    out = c;
    ++i;
    return true;
  } else if ((c & 0xe0) == 0xc0) {
    // `extra` is the number of bytes that follow, and `min` the smallest value that needs this
    // length. The bytes c0 af decode to 0x2f, below 0x80, and are refused below as overlong.
    extra = 1, cp = c & 0x1f, min = 0x80;
  } else if ((c & 0xf0) == 0xe0) {
    extra = 2, cp = c & 0x0f, min = 0x800;
  } else if ((c & 0xf8) == 0xf0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
  out = cp;
  i += extra + 1;
  return true;
}

// Characters that are invisible, change the writing direction or break lines: they let an
// address read as one thing and open another.
bool deceptive(char32_t c) {
  return c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0xa0) || c == 0xad || c == 0x34f || c == 0x61c || c == 0x115f ||
         c == 0x1160 || c == 0x17b4 || c == 0x17b5 || c == 0x180e || (c >= 0x2000 && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202f) || (c >= 0x205f && c <= 0x206f) || c == 0x3000 || c == 0x3164 ||
         (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0 || (c >= 0xfff0 && c <= 0xfffb) ||
         (c >= 0x1d173 && c <= 0x1d17a) || (c >= 0xe0000 && c <= 0xe0fff);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Percent-decoded, so that "att%61ch" is seen as "attach".
std::string decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool checkMailHeaders(std::string_view query, std::string& why) {
  static const char* allowed[] = {"subject", "body", "cc", "bcc", "to"};
  size_t start = 0;
  // Runs once even for an empty query. Empty fields, as in "a&&b" or after a trailing '&', are
  // skipped; the last field sets start past the size, which ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view field = query.substr(start, end - start);
    std::string name = lower(decoded(field.substr(0, field.find('='))));
    if (!field.empty() &&
        std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return name == a; })) {
      why = "the mail header \"" + printable(name, 40) + "\" is not allowed";
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

bool checkUrl(std::string_view url, std::string& why) {
  if (url.size() > kMaxUrlLength) {
    why = "longer than " + std::to_string(kMaxUrlLength) + " bytes";
    return false;
  }
  for (size_t i = 0; i < url.size();) {
    char32_t c = 0;
    if (!nextCodePoint(url, i, c)) {
      why = "not valid UTF-8";
      return false;
    }
    if (deceptive(c)) {
      why = "holds a space, a control character or an invisible one";
      return false;
    }
  }
  const size_t colon = url.find(':');
  const std::string scheme = colon == std::string_view::npos ? "" : lower(url.substr(0, colon));
  const std::string_view rest = colon == std::string_view::npos ? "" : url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#", 2));
    if (rest.substr(0, 2) != "//" || host.size() <= 2) {
      why = "a web address needs a host";
      return false;
    }
    return true;
  }
  if (scheme == "mailto") {
    const size_t q = rest.find('?');
    if (rest.empty() || rest == "?") {
      why = "a mail address needs a recipient";
      return false;
    }
    return q == std::string_view::npos || checkMailHeaders(rest.substr(q + 1), why);
  }
  why = "only http, https and mailto addresses open";
  return false;
}

// `max` counts input bytes; the result can be longer, as an escaped byte takes four characters and
// a cut text gets its full size appended. Backslashes are escaped too, so a literal "\x0a" in the
// input can't pass for an escaped line break.
std::string printable(std::string_view text, size_t max) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < max; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (text.size() > max) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace kw
