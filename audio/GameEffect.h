#pragma once
// The game's own sound effects (audio/SoundClips.h), played through the SDK's sound service
// when it is there.
#include "audio/SoundClips.h"
#include "audio/SoundManager.h"
#include "core/QVBehaviour.h"
#include "sdk/QVManager.h"

namespace Quorvel {

inline void PlayGameEffect(const QVBehaviour& from, const char* clip) {
  if (ZezoDuvuz::QVManager* qv = from.qvManager())
    if (ZezoDuvuz::SoundManager* sound = qv->soundManager.get()) sound->PlayEffect(clip);
}

}  // namespace Quorvel
