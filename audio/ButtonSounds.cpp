/*
 * Plays one effect for each click the UI system reports while this component is enabled.
 */
#include "audio/ButtonSounds.h"

#include "audio/SoundManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void ButtonSounds::onEnable() {
  auto* ui = engine().system<kw::UiSystem>();
  if (!ui) return;
  kw::Ref<ButtonSounds> self(this);
  listener_ = ui->onButtonClick.add([self](kw::Button&) {
    if (!self) return;
    if (QVManager* qv = self->qvManager(); qv && qv->soundManager) qv->soundManager->PlayEffect(self->song);
  });
}

void ButtonSounds::onDisable() {
  // An id of 0 means nothing is registered, as when onEnable() found no UI system. Resetting it
  // afterwards prevents a second removal.
  if (auto* ui = engine().system<kw::UiSystem>(); ui && listener_) ui->onButtonClick.remove(listener_);
  listener_ = 0;
}

KW_REGISTER_COMPONENT(ButtonSounds) { type.field("song", &ButtonSounds::song); }

}  // namespace Quorvel::ZezoDuvuz
