/*
 * Hands its clip and volume to the shared sound service once at start; without that service it
 * does nothing.
 */
#include "audio/BootMusic.h"

#include "audio/SoundManager.h"
#include "platform/ComponentRegistry.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void BootMusic::start() {
  if (QVManager* qv = qvManager(); qv && qv->soundManager) qv->soundManager->PlayMusic(song, volume);
}

KW_REGISTER_COMPONENT(BootMusic) { type.field("song", &BootMusic::song).field("volume", &BootMusic::volume); }

}  // namespace Quorvel::ZezoDuvuz
