#pragma once
// Which addresses the system browser may be handed. Addresses come from content and from
// server replies, so anything that could make the launcher or the browser do more than
// show one web page or start one e-mail is refused.
#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

/// Longest address opened, in bytes; browsers and mail clients cut or choke on more.
constexpr size_t kMaxUrlLength = 2048;

/// True for an http(s) address with a host, or a mailto address whose only headers are
/// subject, body, cc, bcc and to. False with `why` for anything else: other schemes, invalid
/// UTF-8, control, invisible or direction-changing characters, spaces, over-long addresses,
/// mailto headers such as attach.
bool checkUrl(std::string_view url, std::string& why);

/// `text` cut to `max` bytes with every byte outside printable ASCII written as \xNN, for
/// quoting hostile input in a log line.
std::string printable(std::string_view text, size_t max = 120);

}  // namespace kw
