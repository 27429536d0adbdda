#pragma once
// Localisation: the current language (persisted in the SDK store, chosen from the system
// language on the first launch), the translation lookup and the list of living translated
// texts, all retranslated at once when the language changes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/render/Image.h"
#include "sdk/BaseManager.h"
#include "sdk/I18nResourcesManager.h"

namespace Quorvel::ZezoDuvuz {

class I18nElement;

class I18nManager : public BaseManager {
 public:
  /// The code a system language (a name of kw::languageFromLocale) gives on first launch;
  /// "EN" for anything outside the table.
  static std::string LanguageCode(std::string_view systemLanguage);

  kw::Ref<I18nResourcesManager> i18NResourcesManager;
  kw::Event<> onChange;  ///< after every change made by NextLanguages

  /// `key` translated in the stored language. A language the build has no table for reads
  /// the English table, so such a device sees English instead of raw keys; a missing or
  /// empty translation gives the key itself.
  std::string GetString(const std::string& key) const;
  /// The stored language when a table holds it; otherwise "EN".
  std::string GetLanguage() const;
  std::shared_ptr<kw::Sprite> GetCurrentStrite() const;
  /// Steps to the next table's language (wrapping; the first one when the stored language
  /// has none) and retranslates every living element.
  void NextLanguages();
  /// Translates every living element again (the tables changed).
  void Retranslate();
  void AddElement(I18nElement* i18n);
  void DelElement(I18nElement* i18n);

  const std::vector<kw::Ref<I18nElement>>& elements() const { return _elements; }

 protected:
  void awake() override;

 private:
  void SetLanguage(const std::string& lang);
  void InitLanguage();
  std::string StoredLanguage() const;

  std::vector<kw::Ref<I18nElement>> _elements;
};

}  // namespace Quorvel::ZezoDuvuz
