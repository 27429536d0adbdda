#include "audio/ButtonSounds.h"

#include "audio/SoundManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void ButtonSounds::start() {
  for (kw::GameObject* root : gameObject().scene().roots())
    for (kw::Button* button : root->getComponentsInChildren<kw::Button>(true)) Attach(*button);
}

void ButtonSounds::Attach(kw::Button& button) {
  kw::Ref<ButtonSounds> self(this);
  button.onClick.add([self] {
    if (!self) return;
    if (QVManager* qv = self->qvManager(); qv && qv->soundManager) qv->soundManager->PlayEffect(self->song);
  });
}

KW_REGISTER_COMPONENT(ButtonSounds) { type.field("song", &ButtonSounds::song); }

}  // namespace Quorvel::ZezoDuvuz
