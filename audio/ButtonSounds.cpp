/*
 * Plays one effect for a click on whichever button the UI reports, through a listener held from
 * enable to disable.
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
  listener_ = ui->onButtonClick.add(*this, [this](kw::Button&) {
    if (QVManager* qv = qvManager(); qv && qv->soundManager) qv->soundManager->PlayEffect(song);
  });
}

void ButtonSounds::onDisable() {
  // The UI system is looked up again here, and a zero listener_, which was never added, is left
  // alone.
  if (auto* ui = engine().system<kw::UiSystem>(); ui && listener_) ui->onButtonClick.remove(listener_);
  listener_ = 0;
}

KW_REGISTER_COMPONENT(ButtonSounds) { type.field("song", &ButtonSounds::song); }

}  // namespace Quorvel::ZezoDuvuz
