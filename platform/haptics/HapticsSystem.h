#pragma once
// Plays haptic presets through SDL's rumble on the first haptic device, when there is one
// and the run is not headless. Every request is recorded whether or not a device felt it,
// so tests and state dumps can see what was played.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/EngineSystem.h"
#include "platform/haptics/HapticPreset.h"

namespace kw {

struct HapticPlay {
  HapticPreset preset;
  double time = 0.0;      ///< s of scaled game time when played
  uint64_t frame = 0;     ///< frames completed when played
  float strength = 0.0f;  ///< 0..1, from the preset table
  uint32_t lengthMs = 0;  ///< ms, from the preset table
};

class HapticsSystem final : public EngineSystem {
 public:
  /// Keeps the record bounded over a long session; the oldest plays go first.
  static constexpr size_t kRecordLimit = 1024;

  /// `useDevice` false (headless): record only.
  HapticsSystem(Engine& engine, bool useDevice);
  ~HapticsSystem() override;
  HapticsSystem(const HapticsSystem&) = delete;
  HapticsSystem& operator=(const HapticsSystem&) = delete;

  void play(HapticPreset preset);
  bool hasDevice() const { return device_ != nullptr; }
  const std::deque<HapticPlay>& played() const { return played_; }
  void clearPlayed() { played_.clear(); }

  void applicationQuit(Engine&) override;
  /// "haptics": every play recorded, after the quit.
  void dumpState(Engine&, DumpMoment moment, StateParts& parts) override;

 private:
  void close();
  Engine& engine_;
  void* device_ = nullptr;  ///< SDL_Haptic, kept opaque so this header needs no SDL
  bool subsystem_ = false;
  std::deque<HapticPlay> played_;
};

}  // namespace kw
