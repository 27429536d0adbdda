#pragma once
// An obstacle that breaks. In its costume the character turns to it and punches; the solid
// box goes and the pieces under the first child fly apart under physics, gone 2 s later.
#include "world/PyjamaDependent.h"

namespace Quorvel {

class DestroyableObject : public PyjamaDependent {
 public:
  static constexpr float kBreakAt = 0.75f;          ///< s into the punch when the pieces go
  static constexpr float kFreeAt = 0.9f;            ///< s into the punch when the character is free
  static constexpr float kPiecesLive = 2.0f;        ///< s the loose pieces stay
  static constexpr float kExplosionForce = 100.0f;  ///< N at the centre
  static constexpr float kExplosionRadius = 10.0f;  ///< m

  void Action() override;
  /// Releases the pieces that have a body; the others stay in place.
  void Fracturate();
};

}  // namespace Quorvel
