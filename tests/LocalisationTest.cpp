// Localisation: tables and their SDK-wide completion, the first-launch language, the
// language cycle retranslating the living texts, the English reading of languages the build
// does not ship, and the game's translations themselves (complete, fitting their widgets).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "GameTestScene.h"
#include "data/QVDataManager.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "sdk/I18nElement.h"
#include "sdk/I18nManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;
namespace fs = std::filesystem;

namespace {

// Some kept line says exactly `text`: the lines the service words must come out as worded.
bool loggedExactly(const std::string& text) {
  for (const kw::log::Line& l : kw::log::lines())
    if (l.text == text) return true;
  return false;
}

// A small content folder: three languages, an SDK-wide English file, a broken file, and a
// scene with the SDK managers and two translated labels.
fs::path localisationFixture() {
  const fs::path root = gametest::tempPath("i18n-content");
  fs::remove_all(root);
  auto put = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  put("I18n/EN.json", R"({"HELLO": "Hello", "SHARED": "game text", "EMPTY": ""})");
  put("I18n/FR.json", R"({"HELLO": "Bonjour", "SHARED": "texte du jeu", "EMPTY": ""})");
  put("I18n/DE.json", R"({"HELLO": "Hallo", "SHARED": "Spieltext", "EMPTY": ""})");
  put("I18n/XX.json", R"(["not", "an", "object"])");
  put("I18nBase/EN.json", R"({"SHARED": "base text", "ONLY_BASE": "from the base"})");
  put("Scenes/Game.json", R"({"objects": [
    {"name": "ZezoDuvuz", "components": [{"type": "QVManager"}], "children": [
      {"name": "QVDataManager", "components": [{"type": "QVDataManager"}]},
      {"name": "I18nManager", "components": [{"type": "I18nManager", "i18NResourcesManager": "@ZezoDuvuz/I18nManager/Tables"}],
       "children": [{"name": "Tables", "components": [{"type": "I18nResourcesManager"}]}]}]},
    {"name": "CrossPromo", "components": [{"type": "Ads"}]},
    {"name": "Ui", "components": [{"type": "Canvas"}], "children": [
      {"name": "Hello", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "HELLO"}, {"type": "I18nElement"}]},
      {"name": "Empty", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "EMPTY"}, {"type": "I18nElement"}]},
      {"name": "NoText", "components": [{"type": "I18nElement"}]}]}]})");
  return root;
}

struct I18nScene : gametest::GameScene {
  explicit I18nScene(const std::string& storedLanguage = "", const std::string& systemLanguage = "English")
      : GameScene(settings()) {
    engine->app().systemLanguage = systemLanguage;
    if (!storedLanguage.empty()) prefs().setString(QVDataManager::LANGUAGE + "1", storedLanguage);
    load();
    frames(1);
  }
  static kw::EngineSettings settings() {
    kw::EngineSettings s;
    s.contentDir = localisationFixture();
    return s;
  }
  I18nManager* i18n() { return QVManager::instance->i18nManager.get(); }
  std::string stored() { return prefs().getString(QVDataManager::LANGUAGE + "1"); }
  std::string shown(const std::string& path) { return component<kw::Text>(path)->text; }
};

}  // namespace

TEST(I18nTables, LoadInOrderCompletedFromTheBaseWithoutBrokenFiles) {
  I18nScene s;
  const I18nResourcesManager& rc = *s.i18n()->i18NResourcesManager;
  std::vector<std::string> codes;
  for (const auto& [code, table] : rc.i18ns) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::string>{"DE", "EN", "FR"})) << "a file that is no object of texts stays out";
  EXPECT_TRUE(kw::log::contains("I18n/XX"));

  EXPECT_EQ(rc.GetString("SHARED", "EN"), "game text") << "the game's text wins over the base";
  EXPECT_EQ(rc.GetString("ONLY_BASE", "EN"), "from the base");
  EXPECT_EQ(rc.GetString("ONLY_BASE", "FR"), "ONLY_BASE") << "a base completes only its own language";
  EXPECT_EQ(rc.GetString("HELLO", "JA"), "HELLO");
  EXPECT_EQ(rc.GetStrings("JA"), nullptr);
}

TEST(I18nLanguage, FirstLaunchFollowsTheSystemLanguageAndIsKeptAfterwards) {
  struct Case {
    const char* system;
    const char* stored;
  } cases[] = {{"Ukrainian", "RU"},          {"Catalan", "ES"}, {"Basque", "ES"},  {"French", "FR"},
               {"ChineseTraditional", "ZH"}, {"Hebrew", "IW"},  {"English", "EN"}, {"Klingon", "EN"}};
  for (const Case& c : cases) {
    I18nScene s("", c.system);
    EXPECT_EQ(s.stored(), c.stored) << c.system;
  }
  I18nScene later("DE", "French");
  EXPECT_EQ(later.stored(), "DE") << "a stored language is never replaced by the system's";
}

TEST(I18nLanguage, NextStepsInLoadOrderAndRetranslatesTheLivingTexts) {
  I18nScene s("FR");
  EXPECT_EQ(s.shown("Ui/Hello"), "Bonjour");
  int changes = 0;
  s.i18n()->onChange.add([&] { ++changes; });

  s.i18n()->NextLanguages();
  EXPECT_EQ(s.stored(), "DE") << "from the last table it wraps to the first";
  EXPECT_EQ(s.shown("Ui/Hello"), "Hallo");
  s.i18n()->NextLanguages();
  EXPECT_EQ(s.stored(), "EN");
  EXPECT_EQ(s.shown("Ui/Hello"), "Hello");
  EXPECT_EQ(changes, 2);

  // A destroyed text leaves the list; the next change updates only the living one.
  ASSERT_EQ(s.i18n()->elements().size(), 2u) << "the object without a text is not registered";
  EXPECT_TRUE(loggedExactly("Text component not found for translation"));
  s.engine->scene().destroy(s.object("Ui/Hello"));
  s.frames(1);
  EXPECT_EQ(s.i18n()->elements().size(), 1u);
  s.i18n()->NextLanguages();
  EXPECT_EQ(s.stored(), "FR");
}

// The build ships no Japanese: such a device reads English instead of raw keys, and the
// language button steps on from English, the language it shows.
TEST(I18nLanguage, AnUnshippedLanguageReadsEnglish) {
  I18nScene s("JA");
  EXPECT_EQ(s.i18n()->GetLanguage(), "EN");
  EXPECT_EQ(s.shown("Ui/Hello"), "Hello");
  EXPECT_EQ(s.shown("Ui/Empty"), "EMPTY") << "an empty translation shows its key";
  EXPECT_EQ(s.i18n()->GetString("NO_SUCH_KEY"), "NO_SUCH_KEY");
  s.i18n()->NextLanguages();
  EXPECT_EQ(s.stored(), "FR");
}

// The game's own translations: every language has every key any other has, a flag, and
// every translated text of every screen fits its widget.
TEST(Translations, CompleteForEveryKeyAndFitTheirWidgets) {
  gametest::GameScene s;
  s.load();
  s.frames(1);
  I18nManager* i18n = QVManager::instance->i18nManager.get();
  const I18nResourcesManager& rc = *i18n->i18NResourcesManager;
  ASSERT_GE(rc.i18ns.size(), 5u);
  std::set<std::string> keys;
  for (const auto& [code, table] : rc.i18ns)
    for (const auto& [key, text] : table) keys.insert(key);
  for (const auto& [code, table] : rc.i18ns) {
    for (const std::string& key : keys) {
      auto it = table.find(key);
      EXPECT_TRUE(it != table.end() && !it->second.empty()) << code << " lacks " << key;
    }
    EXPECT_NE(i18n->i18NResourcesManager->GetSprite(code), nullptr) << code << " has no flag";
  }

  // Show every screen and the settings panel so that all their texts live and are laid out.
  for (const char* path :
       {"Game/MenuGame", "Game/MenuWin", "Game/MenuLose", "ZezoDuvuz/SettingManager",
        "ZezoDuvuz/NoInternetManager/Canvas", "ZezoDuvuz/AdsManager/iInterstitial", "ZezoDuvuz/GdprManager/Canvas",
        "ZezoDuvuz/GdprManager/Canvas/Step1", "ZezoDuvuz/GdprManager/Canvas/Step2",
        "ZezoDuvuz/GdprManager/Canvas/Step3", "ZezoDuvuz/RateManager/Popup"})
    s.object(path)->setActive(true);
  // The in-game screen's parts that start hidden: the let-go button and the wear buttons.
  s.object("Game/MenuGame/MenuGrandmaPush")->setActive(true);
  for (int k = 0; k < 6; ++k)
    s.object("Game/MenuGame/Inventory/Panel/Grid/Pyjama" + std::to_string(k) + "/bEquip")->setActive(true);
  s.frames(1);

  // A fixed text without a translator would stay in one language: only texts the code
  // writes (the version line, the consent partners, the promoted game, the wool counts, the
  // level number) may go without.
  const std::set<std::string> written = {"tVersion", "tPartner",           "tNameGame",
                                         "tWoolNb",  "tWoolNecessariesNb", "tLevel"};
  std::vector<kw::Text*> texts;
  for (kw::GameObject* root : s.engine->scene().roots())
    for (kw::Text* t : root->getComponentsInChildren<kw::Text>(true)) texts.push_back(t);
  for (kw::Text* t : texts) {
    if (written.count(t->gameObject().name())) continue;
    auto* element = t->gameObject().getComponent<I18nElement>();
    ASSERT_NE(element, nullptr) << t->gameObject().name() << " \"" << t->text << "\" has no translation key";
    // An element still hidden since its screen was built has not read its key yet: its text is the key.
    const std::string key = element->key().empty() ? t->text : element->key();
    EXPECT_TRUE(keys.count(key)) << "unknown key " << key << " on " << t->gameObject().name();
  }

  for (const auto& [code, table] : rc.i18ns) {
    QVManager::instance->dataManager->SetLanguage(code);
    for (const auto& e : i18n->elements()) e->UpdateText();
    s.frames(1);
    for (const auto& e : i18n->elements()) {
      const kw::Text& t = *e->gameObject().getComponent<kw::Text>();
      const glm::vec2 need = t.preferredSize();
      const glm::vec2 room = e->gameObject().getComponent<kw::RectTransform>()->rect().size();
      // Wrapping breaks lines between words only cleanly: each word must fit the width.
      float widest = need.x;
      if (t.wrap) {
        widest = 0.0f;
        std::istringstream words(t.text);
        for (std::string word; words >> word;) {
          kw::Text probe;
          probe.fontSize = t.fontSize;
          probe.bold = t.bold;
          probe.text = word;
          widest = std::max(widest, probe.preferredSize().x);
        }
      }
      const float lines = t.wrap ? std::ceil(need.x / room.x) : 1.0f;
      EXPECT_TRUE(widest <= room.x && need.y * lines <= room.y)
          << code << " \"" << t.text << "\" needs " << widest << " x " << need.y * lines << ", has " << room.x << " x "
          << room.y;
    }
  }
}
