#pragma once
// Stand-in for a social-network SDK: initialising succeeds on the next frame and every call
// is recorded in kw::OutsideServices. `setGameShown` plays the SDK's hide-game notification
// (an overlay of the SDK covering the game, or leaving it).
#include <functional>

#include "platform/EngineSystem.h"

namespace kw {

class Engine;

class SocialNetwork final : public EngineSystem {
 public:
  explicit SocialNetwork(Engine& engine) : engine_(engine) {}

  bool isInitialized() const { return initialized_; }
  /// `onInitialized` runs on the main thread once done; `onHideGame` hears whether the game
  /// is shown each time the SDK covers or uncovers it.
  void initialize(std::function<void()> onInitialized, std::function<void(bool)> onHideGame);
  void activateApp();
  /// Whether initialising should fail (tests).
  void setFailInitialization(bool fail) { failInit_ = fail; }
  void setGameShown(bool shown);

 private:
  Engine& engine_;
  bool initialized_ = false;
  bool initializing_ = false;
  bool failInit_ = false;
  std::function<void(bool)> onHideGame_;
};

}  // namespace kw
