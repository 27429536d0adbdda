#pragma once
// The on-screen keyboard of a desktop: typed text through the window's text input. Enter
// finishes (Done), Escape cancels (Canceled); opening another keyboard takes the focus
// from this one (LostFocus).
#include <string>

#include "platform/Keyboard.h"

namespace kw {

class TextInputKeyboard final : public ScreenKeyboard {
 public:
  explicit TextInputKeyboard(const KeyboardRequest& request);

  bool active() const override { return status_ == Status::Visible; }
  Status status() const override { return status_; }
  std::string text() const override { return text_; }

  /// UTF-8 text typed; ignored once closed, cut at the request's character limit.
  void type(const std::string& utf8);
  void backspace();
  void finish(Status status);

 private:
  std::string text_;
  int characterLimit_ = 0;
  bool multiline_ = false;
  Status status_ = Status::Visible;
};

}  // namespace kw
