// The settings pop-up on the game's scene: colours and stored values of the toggles, what
// switching music and haptics does, the buttons and row hidden by the configuration, the
// language button, the version line and its double tap, and the same seen end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameTestScene.h"
#include "audio/SoundManager.h"
#include "data/QVDataManager.h"
#include "platform/Json.h"
#include "platform/haptics/HapticsSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/SettingManager.h"
#include "sdk/I18nManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;
namespace fs = std::filesystem;

namespace {

// Both paths are built in this order because kRow is made from kPanel; within one file such
// constants are initialised from top to bottom.
const std::string kPanel = "ZezoDuvuz/SettingManager";
const std::string kRow = kPanel + "/content/panelBts";

// The game's scene, loaded and run for one frame, with short ways to reach what the panel shows,
// stores, plays and logs. The panel itself stays closed until open() is called, so a test can
// change preferences or the version first.
struct Panel : gametest::GameScene {
  explicit Panel(kw::EngineSettings settings = {}) : GameScene(std::move(settings)) {
    load();
    frames(1);
  }
  QVManager* qv() { return QVManager::instance.get(); }
  // ASSERT_TRUE only leaves this method when the press fails. The failure is recorded, but the
  // test that called open() carries on.
  void open() {
    ASSERT_TRUE(press("Game/MenuHome/bSetting"));
    frames(1);
  }
  kw::Color colour(const std::string& button) { return component<kw::Image>(kRow + "/" + button)->color; }
  bool shown(const std::string& path) { return object(path)->activeSelf(); }
  // Settings are stored under their name followed by "1", such as "SOUNDMUSIC1". The default of -1
  // tells a value that was never written from a stored 0.
  int setting(const std::string& key) { return prefs().getInt(key + "1", -1); }
  size_t felt() { return engine->system<kw::HapticsSystem>()->played().size(); }
  // Sets the clock directly without running a frame, so two taps can be placed an exact time
  // apart.
  void at(double seconds) { engine->time().time = seconds; }
  // An opening is recognised by its line in the log, so the count covers everything since the last
  // clearLines(). Tests clear the log just before the taps they want to measure.
  int debuggerOpenings() {
    int n = 0;
    for (const auto& line : kw::log::lines()) n += line.text.find("mediation debugger") != std::string::npos;
    return n;
  }
};

kw::EngineSettings config(const std::string& json, const fs::path& content = {}) {
  kw::EngineSettings s;
  s.configFile = gametest::writeFile("panel-config.json", json);
  s.contentDir = content;
  return s;
}

// The game's content with English as its only language.
fs::path englishOnlyContent() {
  // Works on a copy, so removing the other languages leaves the real content folder as it was. The
  // old copy is deleted first, since fs::copy without an overwrite option fails on files that
  // already exist.
  const fs::path root = gametest::tempPath("panel-content");
  fs::remove_all(root);
  fs::copy(KW_CONTENT_DIR, root, fs::copy_options::recursive);
  for (const auto& f : fs::directory_iterator(root / "I18n"))
    if (f.path().stem() != "EN") fs::remove(f.path());
  return root;
}

}  // namespace

TEST(SettingsPanel, FreshInstallIsAllOnAndTogglesStoreZeroAndOne) {
  Panel p;
  EXPECT_FALSE(p.shown(kPanel)) << "the panel starts closed";
  p.open();
  for (const char* b : {"bSoundEffect", "bSoundMusic", "bVibration"})
    EXPECT_EQ(p.colour(b), SettingManager::COLOR_ON) << b;

  ASSERT_TRUE(p.press(kRow + "/bSoundEffect"));
  EXPECT_EQ(p.colour("bSoundEffect"), SettingManager::COLOR_OFF);
  EXPECT_EQ(p.setting(QVDataManager::SOUNDEFFECT), 0);
  ASSERT_TRUE(p.press(kRow + "/bSoundEffect"));
  EXPECT_EQ(p.colour("bSoundEffect"), SettingManager::COLOR_ON);
  EXPECT_EQ(p.setting(QVDataManager::SOUNDEFFECT), 1);

  // Closing and opening again keeps the colours the panel had.
  ASSERT_TRUE(p.press(kRow + "/bVibration"));
  ASSERT_TRUE(p.press(kPanel + "/content/bClose"));
  EXPECT_FALSE(p.shown(kPanel));
  p.open();
  EXPECT_EQ(p.colour("bVibration"), SettingManager::COLOR_OFF);
  EXPECT_EQ(p.colour("bSoundMusic"), SettingManager::COLOR_ON);
}

TEST(SettingsPanel, MusicPausesAndResumesAndHapticsAreFeltOnlyWhenSwitchedOn) {
  Panel p;
  p.open();
  kw::AudioSource* music = p.qv()->soundManager->musicSource();
  ASSERT_TRUE(music && music->isPlaying());
  // Lets the track move away from its start. At position 0 a restart would look the same as a
  // resume.
  p.frames(20);
  const double where = music->time();
  ASSERT_TRUE(p.press(kRow + "/bSoundMusic"));
  EXPECT_TRUE(music->isPaused());
  // Frames pass while the music is paused; if its position still moved, the comparison below would
  // be off by their length.
  p.frames(20);
  ASSERT_TRUE(p.press(kRow + "/bSoundMusic"));
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->time(), where, 1e-6) << "the track goes on where it was";

  p.engine->system<kw::HapticsSystem>()->clearPlayed();
  // The setting that a press has just stored decides whether it is felt: switching off leaves no
  // haptic, switching on gives one LightImpact.
  ASSERT_TRUE(p.press(kRow + "/bVibration"));  // off
  EXPECT_EQ(p.felt(), 0u);
  p.frames(3);
  ASSERT_TRUE(p.press(kRow + "/bVibration"));  // on
  ASSERT_EQ(p.felt(), 1u);
  EXPECT_EQ(p.engine->system<kw::HapticsSystem>()->played()[0].preset, kw::HapticPreset::LightImpact);
}

TEST(SettingsPanel, ConfigurationSwitchesHideButtonsAndTheRow) {
  {
    // Music switched off: its button is hidden and never repainted, even with the setting off.
    Panel p(config(R"({"SoundEffect": true, "SoundMusic": false, "Vibration": true})"));
    // Written after loading but before the panel opens. If the panel painted the hidden button, it
    // would now take COLOR_OFF and not stay white.
    p.prefs().setInt(QVDataManager::SOUNDMUSIC + "1", 0);
    p.open();
    EXPECT_FALSE(p.shown(kRow + "/bSoundMusic"));
    EXPECT_EQ(p.colour("bSoundMusic"), kw::Color(1.0f)) << "the layout's colour, untouched";
    EXPECT_TRUE(p.shown(kRow + "/bSoundEffect"));
    EXPECT_TRUE(p.shown(kRow + "/bLang")) << "five languages: the language button is offered";
    EXPECT_TRUE(p.shown(kRow));
  }
  {
    // It takes both parts to empty the row: the three switches remove the sound, music and
    // vibration buttons, and a single language removes the fourth. The buttons outside the row
    // must stay.
    Panel p(config(R"({"SoundEffect": false, "SoundMusic": false, "Vibration": false})", englishOnlyContent()));
    p.open();
    EXPECT_FALSE(p.shown(kRow + "/bLang")) << "one language: nothing to step through";
    EXPECT_FALSE(p.shown(kRow)) << "nothing left in the row";
    for (const char* b : {"/content/bClose", "/content/bDataPrivacy", "/content/bVersion"})
      EXPECT_TRUE(p.shown(kPanel + b)) << b;
  }
}

TEST(SettingsPanel, LanguageButtonStepsAndShowsTheNewFlag) {
  Panel p;
  p.open();
  I18nManager* i18n = p.qv()->i18nManager.get();
  kw::Image* flag = p.component<kw::Image>(kRow + "/bLang");
  EXPECT_EQ(flag->sprite, i18n->GetCurrentStrite());
  std::vector<std::string> seen;
  // One press for each language goes exactly once round the list. The run starts in English, so
  // with five languages the fifth press is back at EN, and the extra press after the loop gives
  // Spanish again.
  for (size_t i = 0; i < i18n->i18NResourcesManager->i18ns.size(); ++i) {
    ASSERT_TRUE(p.press(kRow + "/bLang"));
    seen.push_back(i18n->GetLanguage());
    EXPECT_EQ(flag->sprite, i18n->GetCurrentStrite());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ES", "FR", "PT", "DE", "EN"})) << "load order, wrapping";
  ASSERT_TRUE(p.press(kRow + "/bLang"));
  EXPECT_EQ(p.component<kw::Text>("Game/MenuHome/bPlay/Label")->text, "JUGAR") << "the screens behind follow";
  EXPECT_EQ(p.component<kw::Text>(kPanel + "/content/Header/Title")->text, "AJUSTES");
}

TEST(SettingsPanel, VersionLineAndItsDoubleTap) {
  {
    // The last tap starts at 0 s, so a first tap early in the run already counts as a double.
    Panel early;
    // 0.1 s after a last tap that counts as made at 0 s is close enough for a double tap, so this
    // single press opens the debugger.
    early.at(0.1);
    early.open();
    kw::log::clearLines();
    ASSERT_TRUE(early.press(kPanel + "/content/bVersion"));
    EXPECT_EQ(early.debuggerOpenings(), 1);
  }
  Panel p;
  // Changed once the scene has loaded and before the panel opens. Since the new number appears,
  // the version line cannot be composed at load time.
  p.engine->app().version = "2.1";
  p.open();
  EXPECT_EQ(p.component<kw::Text>(kPanel + "/content/bVersion/tVersion")->text, "v2.1  sdk1.34.0")
      << "an empty sample adds no brackets";

  struct Case {
    // Taps 0.2 s apart count as a double and taps 0.3 s apart no longer do. The cases lie far
    // enough from each other, 10.2 to 20.0 for example, that the last tap of one never pairs with
    // the first of the next.
    double first, second;
    int openings;
  } cases[] = {{10.0, 10.2, 1}, {20.0, 20.3, 0}, {30.0, 31.0, 0}};
  for (const Case& c : cases) {
    kw::log::clearLines();
    p.at(c.first);
    ASSERT_TRUE(p.press(kPanel + "/content/bVersion"));
    p.at(c.second);
    ASSERT_TRUE(p.press(kPanel + "/content/bVersion"));
    EXPECT_EQ(p.debuggerOpenings(), c.openings) << c.second - c.first << " s apart";
  }
  kw::log::clearLines();
  // The previous tap was at 31.0 s, so this one stands alone and must open nothing.
  p.at(100.0);
  ASSERT_TRUE(p.press(kPanel + "/content/bVersion"));
  EXPECT_EQ(p.debuggerOpenings(), 0);
}

// The real program: switching music and effects off in the panel silences the music and the
// button taps, as the state dump shows.
TEST(SettingsPanel, EndToEndTogglingOffSilencesWhatItShould) {
  const fs::path dir = gametest::tempPath("panel-e2e");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path scenario = dir / "scenario.json";
  // The presses follow the order a player needs: open the panel, switch both off, close it. The
  // quit at 1.0 s leaves time for the changes to show in the dump.
  std::ofstream(scenario) << R"({"actions": [
    {"at": 0.5, "do": "press", "path": "Game/MenuHome/bSetting"},
    {"at": 0.6, "do": "press", "path": "ZezoDuvuz/SettingManager/content/panelBts/bSoundMusic"},
    {"at": 0.7, "do": "press", "path": "ZezoDuvuz/SettingManager/content/panelBts/bSoundEffect"},
    {"at": 0.8, "do": "press", "path": "ZezoDuvuz/SettingManager/content/bClose"},
    {"at": 1.0, "do": "quit"}]})";
  const fs::path dump = dir / "dump.json";
  // Our own temporary paths (no quotes or spaces), so the command line is safe.
  const std::string cmd = std::string(KW_GAME_EXE) + " --headless --data-dir " + dir.string() + " --scenario " +
                          scenario.string() + " --dump-state " + dump.string() + " > " + (dir / "out.txt").string() +
                          " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::stringstream text;
  text << std::ifstream(dump).rdbuf();
  kw::JsonDocument doc = kw::JsonDocument::parse(text.str());
  // Needed before the loop below, which passes on an empty list: a dump that cannot be read would
  // otherwise look like silence.
  ASSERT_TRUE(doc.ok());
  kw::JsonView audio = doc.root().get("audio");
  for (size_t i = 0; i < audio.size(); ++i)
    EXPECT_NE(audio[i].get("clip").asString(), "Lullaby") << "the music still plays";
  kw::JsonView prefs = doc.root().get("preferences");
  // The dump lists preferences under their stored names, hence the "1" at the end; 0 is the value
  // for off.
  EXPECT_EQ(prefs.get("SOUNDMUSIC1").asInt(), 0);
  EXPECT_EQ(prefs.get("SOUNDEFFECT1").asInt(), 0);
}
