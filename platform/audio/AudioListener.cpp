/*
 * Keeps the listener in the audio system's list just while it is enabled; without an audio system
 * both calls do nothing.
 */
#include "platform/audio/AudioListener.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/audio/AudioSystem.h"

namespace kw {

KW_REGISTER_COMPONENT(AudioListener) {}

void AudioListener::onEnable() {
  system_ = engine().system<AudioSystem>();
  if (system_) system_->addListener(*this);
}

void AudioListener::onDisable() {
  if (system_) system_->removeListener(*this);
  system_ = nullptr;
}

}  // namespace kw
