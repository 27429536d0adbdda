#include "sdk/I18nResourcesManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Json.h"
#include "platform/Resources.h"

namespace Quorvel::ZezoDuvuz {

void I18nResourcesManager::awake() {
  AResourcesManager::awake();
  for (auto& [code, file] : LoadDictionary<kw::TextAsset>(FOLDER)) {
    Table table;
    // A file that is not an object of texts is named in the log and leaves its language out,
    // rather than offering a language that shows nothing but keys.
    if (!Parse(FOLDER + "/" + code, file->text, table)) continue;
    if (std::optional<std::string> base = engine().resources().readText(BASE + code)) {
      Table extra;
      if (Parse(BASE + code, *base, extra)) table.insert(extra.begin(), extra.end());  // the game's texts win
    }
    i18ns.emplace_back(code, std::move(table));
  }
}

bool I18nResourcesManager::ReloadLanguage(const std::string& code, std::string& error) {
  std::optional<std::string> text = engine().resources().readText(FOLDER + "/" + code);
  Table table;
  if (!text || !kw::fromJson(*text, table, &error)) {
    if (!text) error = "cannot be read";
    return false;
  }
  if (std::optional<std::string> base = engine().resources().readText(BASE + code)) {
    Table extra;
    if (!kw::fromJson(*base, extra, &error)) return false;
    table.insert(extra.begin(), extra.end());
  }
  for (auto& [c, t] : i18ns)
    if (c == code) {
      t = std::move(table);
      return true;
    }
  i18ns.emplace_back(code, std::move(table));
  return true;
}

bool I18nResourcesManager::Parse(const std::string& file, const std::string& text, Table& out) {
  std::string error;
  if (kw::fromJson(text, out, &error)) return true;
  kw::log::error("[ZezoDuvuz] I18n: " + file + ": " + error, this);
  return false;
}

const I18nResourcesManager::Table* I18nResourcesManager::GetStrings(const std::string& lang) const {
  for (const auto& [code, table] : i18ns)
    if (code == lang) return &table;
  return nullptr;
}

std::string I18nResourcesManager::GetString(const std::string& key, const std::string& lang) const {
  const Table* table = GetStrings(lang);
  if (!table) return key;
  auto it = table->find(key);
  return it == table->end() ? key : it->second;
}

std::shared_ptr<kw::Sprite> I18nResourcesManager::GetSprite(const std::string& lang) {
  return Load<kw::Sprite>(SPRITES + lang);
}

// Before any translated text is created, so the first elements already find their tables.
KW_REGISTER_COMPONENT(I18nResourcesManager) { type.order(-50); }

}  // namespace Quorvel::ZezoDuvuz
