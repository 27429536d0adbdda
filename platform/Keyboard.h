#pragma once
// The on-screen keyboard. Where there is none (headless runs, desktops without text input)
// opening one answers null.
#include <functional>
#include <memory>
#include <string>

namespace kw {

class ScreenKeyboard {
 public:
  enum class Status { Visible, Done, Canceled, LostFocus };
  virtual ~ScreenKeyboard() = default;
  virtual bool active() const = 0;
  virtual Status status() const = 0;
  virtual std::string text() const = 0;
};

struct KeyboardRequest {
  std::string text;
  int keyboardType = 0;  ///< 0: the platform's default layout
  bool autocorrection = true;
  bool multiline = false;
  bool secure = false;
  bool alert = false;
  std::string placeholder;
  int characterLimit = 0;  ///< 0: no limit
};

using KeyboardOpener = std::function<std::shared_ptr<ScreenKeyboard>(const KeyboardRequest&)>;

}  // namespace kw
