/*
 * Writes a translated word and the saved level into one text, such as "LEVEL 7" when the default
 * key itself stands in for the word. The refresh runs at start, on enable and after a language
 * change.
 */
#include "screens/LevelLabel.h"

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "sdk/I18nManager.h"
#include "sdk/QVManager.h"

namespace Quorvel {

namespace {
ZezoDuvuz::I18nManager* i18n() {
  ZezoDuvuz::QVManager* qv = QVBehaviour::QVMANAGER.get();
  return qv ? qv->i18nManager.get() : nullptr;
}
}  // namespace

void LevelLabel::start() {
  if (ZezoDuvuz::I18nManager* m = i18n()) m->onChange.add(*this, [this] { RefreshUI(); });
  RefreshUI();
}

void LevelLabel::onEnable() { RefreshUI(); }

void LevelLabel::RefreshUI() {
  const DataManager* data = DATAMANAGER.get();
  if (!text || !data) return;
  const ZezoDuvuz::I18nManager* m = i18n();
  // Without a translation manager the raw key is shown instead.
  const std::string word = m ? m->GetString(key) : key;
  std::string shown = word + " " + std::to_string(data->GetLevel());
  if (text->text != shown) text->text = std::move(shown);
}

KW_REGISTER_COMPONENT(LevelLabel) { type.field("text", &LevelLabel::text).field("key", &LevelLabel::key); }

}  // namespace Quorvel
