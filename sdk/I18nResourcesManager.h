#pragma once
// The translation tables: one per language file of "I18n", completed from the SDK-wide file
// "I18nBase/<code>" for the keys the game's file lacks. Loaded once on creation; the order
// of the tables is the load order, which is the cycling order of the language button.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AResourcesManager.h"
#include "platform/render/Image.h"

namespace Quorvel::ZezoDuvuz {

class I18nResourcesManager : public AResourcesManager {
 public:
  using Table = std::map<std::string, std::string>;  ///< key -> translated text

  static inline const std::string FOLDER = "I18n";
  static inline const std::string BASE = "I18nBase/";
  static inline const std::string SPRITES = "Sprites/I18n/";

  /// Language code -> table, in load order.
  std::vector<std::pair<std::string, Table>> i18ns;

  /// The table of `lang`, or null.
  const Table* GetStrings(const std::string& lang) const;
  /// The text under `key` in `lang`; `key` itself when the language or the key is missing.
  std::string GetString(const std::string& key, const std::string& lang) const;
  /// The flag at "Sprites/I18n/<lang>"; null when absent.
  std::shared_ptr<kw::Sprite> GetSprite(const std::string& lang);
  /// Reads language `code`'s files again (a content watch saw one change); a file that
  /// does not read keeps the table as it was, and `error` says why.
  bool ReloadLanguage(const std::string& code, std::string& error);

 protected:
  void awake() override;

 private:
  bool Parse(const std::string& file, const std::string& text, Table& out);
};

}  // namespace Quorvel::ZezoDuvuz
