#pragma once
// Opens the on-screen keyboard through whoever provides one (the window); where nobody does
// (headless runs, desktops without text input), opening answers null.
#include <memory>

#include "platform/EngineSystem.h"
#include "platform/Keyboard.h"

namespace kw {

class KeyboardService final : public EngineSystem {
 public:
  /// The engine's keyboard service (null only if it was never installed).
  static KeyboardService* of(const Engine& engine);
  /// Null where there is no on-screen keyboard.
  std::shared_ptr<ScreenKeyboard> open(const KeyboardRequest& request) const;
  /// Who opens keyboards from now on; null: nobody.
  void setOpener(KeyboardOpener opener) { opener_ = std::move(opener); }

 private:
  KeyboardOpener opener_;
};

/// The keyboard `engine`'s service opens, or null without one.
std::shared_ptr<ScreenKeyboard> openKeyboard(const Engine& engine, const KeyboardRequest& request);

}  // namespace kw
