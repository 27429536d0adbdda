/*
 * Looks up the widget's text through the language manager, then joins that manager's list so that
 * later language changes reach it, and leaves the list on destruction.
 */
#include "sdk/I18nElement.h"

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "sdk/I18nManager.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void I18nElement::awake() {
  BaseManager::awake();
  _text = gameObject().getComponent<kw::Text>();
  if (!_text) {
    kw::log::error("Text component not found for translation", this);
    return;
  }
  // Must be read before UpdateText overwrites the widget; every later lookup uses this key, not
  // the words on display.
  _key = _text->text;
  usingRichText = _text->richText;
  UpdateText();
  if (QVManager* qv = qvManager(); qv && qv->i18nManager) qv->i18nManager->AddElement(this);
}

void I18nElement::UpdateText() {
  QVManager* qv = qvManager();
  if (!_text || !qv || !qv->i18nManager) return;
  _text->text = qv->i18nManager->GetString(_key);
}

void I18nElement::OnDestroyNotQuitting() {
  if (QVManager* qv = qvManager(); qv && qv->i18nManager) qv->i18nManager->DelElement(this);
}

KW_REGISTER_COMPONENT(I18nElement) {}

}  // namespace Quorvel::ZezoDuvuz
