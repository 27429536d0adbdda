/*
 * Fills both clip maps on awake, after the base class, ready for SoundManager to search by name.
 */
#include "audio/SoundResourcesManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

void SoundResourcesManager::awake() {
  AResourcesManager::awake();
  effects = LoadDictionary<kw::AudioClip>(EFFECTS);
  musics = LoadDictionary<kw::AudioClip>(MUSICS);
}

KW_REGISTER_COMPONENT(SoundResourcesManager) {}

}  // namespace Quorvel::ZezoDuvuz
