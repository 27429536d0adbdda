#pragma once
// Opening an address in the system browser. Only http, https and mailto addresses are
// opened; anything else is refused with an error line. Headless runs record the address only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/EngineSystem.h"

namespace kw {

class Browser final : public EngineSystem {
 public:
  explicit Browser(const Engine& engine) : engine_(engine) {}
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  /// The engine's browser (null only if it was never installed).
  static Browser* of(const Engine& engine);

  /// Opens `url` (headless: records it); false when it is refused or cannot be opened.
  bool open(std::string_view url);
  /// Every address accepted, in order.
  const std::vector<std::string>& opened() const { return opened_; }

  /// Reaps the launchers that have handed their address over.
  void endFrame(Engine&) override;

 private:
  /// Hands a checked address to the platform's browser; false when that cannot be done.
  bool launch(std::string& url);

  const Engine& engine_;
  std::vector<std::string> opened_;
  std::vector<int> launchers_;  ///< pids of browser launchers not yet reaped
};

/// Opens `url` through `engine`'s browser; false without one.
bool openURL(const Engine& engine, std::string_view url);

}  // namespace kw
