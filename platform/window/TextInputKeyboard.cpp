/*
 * Edits UTF-8 text by whole code points while Visible; once another status is set, the text stays
 * as it is.
 */
#include "platform/window/TextInputKeyboard.h"

namespace kw {
namespace {

size_t codePoints(const std::string& s) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) add nothing: "é", C3 A9, counts 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

TextInputKeyboard::TextInputKeyboard(const KeyboardRequest& request)
    : text_(request.text), characterLimit_(request.characterLimit), multiline_(request.multiline) {}

void TextInputKeyboard::type(const std::string& utf8) {
  if (status_ != Status::Visible) return;
  size_t i = 0;
  while (i < utf8.size()) {
    // One code point at a time, so the limit never splits a character.
    size_t len = 1;
    while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
    // Zero or less means no limit; request text already over it is kept whole.
    if (characterLimit_ > 0 && codePoints(text_) >= static_cast<size_t>(characterLimit_)) return;
    const std::string cp = utf8.substr(i, len);
    // Without multiline only the newline is dropped: "a\nb" adds "ab".
    if (cp != "\n" || multiline_) text_ += cp;
    i += len;
  }
}

void TextInputKeyboard::backspace() {
  if (status_ != Status::Visible || text_.empty()) return;
  // Back to the lead byte: for "aé" (61 C3 A9) end goes from 2 to 1.
  size_t end = text_.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
  text_.resize(end);
}

void TextInputKeyboard::finish(Status status) {
  // The first closing status wins: LostFocus after Done changes nothing.
  if (status_ == Status::Visible) status_ = status;
}

}  // namespace kw
