#pragma once
// The player's part of the state dump, taken before the quit: whether the player pushes,
// flies or climbs, whether the character is shown and free, its scale, the gravity, whether
// the camera follows, how many in-game screens there are, and what a level's start would
// find out of place (autoplay/CleanStart).
#include "platform/EngineSystem.h"

namespace Quorvel {

class PlayerDump final : public kw::EngineSystem {
 public:
  void dumpState(kw::Engine& engine, kw::DumpMoment moment, kw::StateParts& parts) override;
};

}  // namespace Quorvel
