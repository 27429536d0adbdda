/*
 * Chooses the display language, keeps it in the SDK data store and looks texts up in it. No copy
 * of the language is held here: each lookup reads it back through the orchestrator's data manager
 * and then asks the resources manager for the table. On creation a language is stored if none was
 * there yet. A language change stores the new code, retranslates the registered elements and then
 * raises onChange.
 */
#include "sdk/I18nManager.h"

#include <algorithm>
#include <utility>

#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "sdk/I18nElement.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

constexpr const char* kFallback = "EN";

}  // namespace

// Exact, case-sensitive match. Several names share one code, so "Catalan" gives "ES" just as
// "Spanish" does. The code may have no loaded table; GetString and GetLanguage deal with that when
// reading.
std::string I18nManager::LanguageCode(std::string_view systemLanguage) {
  static const std::pair<std::string_view, const char*> table[] = {
      {"Afrikaans", "AF"},
      {"Arabic", "AR"},
      {"Basque", "ES"},
      {"Belarusian", "RU"},
      {"Bulgarian", "BG"},
      {"Catalan", "ES"},
      {"Chinese", "ZH"},
      {"ChineseSimplified", "ZH"},
      {"ChineseTraditional", "ZH"},
      {"Czech", "CS"},
      {"Danish", "DA"},
      {"Dutch", "NL"},
      {"English", "EN"},
      {"Estonian", "ET"},
      {"Faroese", "FO"},
      {"Finnish", "FI"},
      {"French", "FR"},
      {"German", "DE"},
      {"Greek", "EL"},
      {"Hebrew", "IW"},
      {"Hungarian", "HU"},
      {"Icelandic", "IS"},
      {"Indonesian", "IN"},
      {"Italian", "IT"},
      {"Japanese", "JA"},
      {"Korean", "KO"},
      {"Latvian", "LV"},
      {"Lithuanian", "LT"},
      {"Norwegian", "NO"},
      {"Polish", "PL"},
      {"Portuguese", "PT"},
      {"Romanian", "RO"},
      {"Russian", "RU"},
      {"SerboCroatian", "SH"},
      {"Slovak", "SK"},
      {"Slovenian", "SL"},
      {"Spanish", "ES"},
      {"Swedish", "SV"},
      {"Thai", "TH"},
      {"Turkish", "TR"},
      {"Ukrainian", "RU"},
      {"Vietnamese", "VI"},
  };
  for (const auto& [name, code] : table)
    if (name == systemLanguage) return code;
  return kFallback;
}

void I18nManager::awake() {
  BaseManager::awake();
  InitLanguage();
}

std::string I18nManager::StoredLanguage() const {
  QVManager* qv = qvManager();
  return qv && qv->dataManager ? qv->dataManager->GetLanguage() : kFallback;
}

void I18nManager::SetLanguage(const std::string& lang) {
  if (QVManager* qv = qvManager(); qv && qv->dataManager) qv->dataManager->SetLanguage(lang);
}

// Runs at each creation but leaves a language already stored alone, so a player's choice outlives
// a later change of the system language.
void I18nManager::InitLanguage() {
  QVManager* qv = qvManager();
  if (!qv || !qv->dataManager || qv->dataManager->HasLanguage()) return;
  SetLanguage(LanguageCode(engine().app().systemLanguage));
}

std::string I18nManager::GetString(const std::string& key) const {
  if (!i18NResourcesManager) return key;
  std::string lang = StoredLanguage();
  // The fallback works per table, not per key: with "FO" stored and no such table the English one
  // is read, but a key missing from an existing table comes back as the key.
  if (!i18NResourcesManager->GetStrings(lang)) lang = kFallback;
  std::string text = i18NResourcesManager->GetString(key, lang);
  return text.empty() ? key : text;
}

std::string I18nManager::GetLanguage() const {
  const std::string lang = StoredLanguage();
  return i18NResourcesManager && i18NResourcesManager->GetStrings(lang) ? lang : kFallback;
}

std::shared_ptr<kw::Sprite> I18nManager::GetCurrentStrite() const {
  return i18NResourcesManager ? i18NResourcesManager->GetSprite(GetLanguage()) : nullptr;
}

void I18nManager::NextLanguages() {
  if (!i18NResourcesManager || i18NResourcesManager->i18ns.empty()) return;
  const auto& tables = i18NResourcesManager->i18ns;
  const std::string current = GetLanguage();
  // -1 makes the step below land on index 0 when no table matches. GetLanguage reports a stored
  // language without a table as "EN", so stepping then goes on from the English table if there is
  // one.
  int position = -1;
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].first == current) position = static_cast<int>(i);
  // Wraps at the end: with three tables, position 2 gives 3 % 3 = 0. The code must be stored
  // before Retranslate, because lookups read the stored language.
  SetLanguage(tables[static_cast<size_t>(position + 1) % tables.size()].first);
  Retranslate();
}

void I18nManager::Retranslate() {
  // A copy: an element may be destroyed (and leave the list) while texts change.
  std::vector<kw::Ref<I18nElement>> living = _elements;
  for (kw::Ref<I18nElement>& e : living)
    if (e) e->UpdateText();
  onChange.invoke();
}

void I18nManager::AddElement(I18nElement* i18n) {
  if (i18n) _elements.emplace_back(i18n);
}

void I18nManager::DelElement(I18nElement* i18n) {
  // Empty references are swept out along with the given element; a null argument removes just
  // those.
  std::erase_if(_elements, [i18n](const kw::Ref<I18nElement>& e) { return !e || e.get() == i18n; });
}

// After the orchestrator (it reads the SDK store through it), before any translated text.
KW_REGISTER_COMPONENT(I18nManager) {
  type.order(-50).field("i18NResourcesManager", &I18nManager::i18NResourcesManager);
}

}  // namespace Quorvel::ZezoDuvuz
