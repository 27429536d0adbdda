// Persisted data: the stored-key rule and encodings of the key-value store, the game's
// progress store and the SDK's store with its milestone events.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <map>

#include "GameTestScene.h"
#include "core/ResourcesManager.h"
#include "data/ADataManager.h"
#include "data/DataManager.h"
#include "data/QVDataManager.h"
#include "sdk/MmpManager.h"
#include "sdk/QVManager.h"
#include "sdk/TenjinManager.h"

using namespace Quorvel;
using gametest::GameScene;
using Quorvel::ZezoDuvuz::QVDataManager;

namespace {

// Drives three layers of persisted data through their public calls and then reads the raw
// preferences, so both the answer and the stored name are pinned. Store gives a bare key-value
// manager with a chosen prefix and version, Progress puts a DataManager on a fresh object, and
// SdkData loads the scene and takes its managers from QVManager::instance. All of them derive from
// GameScene, whose prefs() is the view shared with the managers under test. Later tables preset
// extreme integers there and expect the counters to stop at the limits of int.
struct Store : GameScene {
  kw::GameObject* holder = engine->scene().createObject("Stores");
  // Arguments go on to the constructor; with none, keys get no prefix and end in 1, so "flag" is
  // stored as "flag1". Each call adds another manager to the same object, all of them over one
  // preferences store.
  template <class... A>
  ADataManager* make(A&&... args) {
    return holder->addComponent<ADataManager>(std::forward<A>(args)...);
  }
};

}  // namespace

// Prefix, key and version are joined with no separator: "ab", "LEVEL" and 12 give "abLEVEL12".
// Different pairs can therefore meet, as WOOLBALL3 at version 1 and WOOLBALL at version 31 do. An
// empty key leaves just the version. Changing the rule would hide values already saved under the
// old names.
TEST(KeyValueStore, StoredKeyIsPrefixKeyVersion) {
  Store s;
  struct Case {
    std::string prefix;
    int version;
    std::string key, stored;
  } cases[] = {{"", 1, "LEVEL", "LEVEL1"},
               {"ab", 12, "LEVEL", "abLEVEL12"},
               {"", 1, "WOOLBALL3", "WOOLBALL31"},
               {"", 1, "", "1"}};
  for (auto& c : cases) {
    ADataManager* d = s.make(c.prefix, c.version);
    EXPECT_EQ(d->GetKey(c.key), c.stored);
    d->SetInt(c.key, 5);
    // Read from the raw store, because a wrong key rule used for both writing and reading would
    // still round-trip through GetInt.
    EXPECT_EQ(s.prefs().getInt(c.stored), 5) << c.stored;
  }
}

TEST(KeyValueStore, BooleansAreTheIntegerOne) {
  Store s;
  ADataManager* d = s.make();
  EXPECT_TRUE(d->GetBool("absent", true));
  EXPECT_FALSE(d->GetBool("absent", false));
  d->SetBool("flag", true);
  EXPECT_TRUE(d->GetBool("flag", false));
  EXPECT_EQ(s.prefs().getInt("flag1"), 1);
  d->SetBool("flag", false);
  EXPECT_EQ(s.prefs().getInt("flag1"), 0);

  // Only exactly 1 reads as true. The default passed below is true, so 2 and -1 reading false also
  // shows that the default serves absent keys, not odd values.
  const std::pair<int, bool> stored[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (auto [value, reads] : stored) {
    d->SetInt("n", value);
    EXPECT_EQ(d->GetBool("n", true), reads) << value;
  }
}

TEST(KeyValueStore, ObjectsAndArraysAsCompactJson) {
  Store s;
  ADataManager* d = s.make();
  // The extra parentheses keep the comma in the map's template arguments from splitting the
  // macro's argument.
  EXPECT_TRUE((d->GetObject<std::map<std::string, double>>("none").empty()));
  EXPECT_TRUE(d->GetArray<int>("none").empty());

  d->SetArray<int>("list", {1, 2});
  EXPECT_EQ(d->GetString("list"), "[1,2]");
  EXPECT_EQ(d->GetArray<int>("list"), (std::vector<int>{1, 2}));
  d->SetObject<std::map<std::string, double>>("dict", {{"a", 0.5}});
  EXPECT_EQ(d->GetString("dict"), "{\"a\":0.5}");
}

TEST(KeyValueStore, ADamagedStoredTextAnswersTheDefaultAndSaysWhichKey) {
  Store s;
  ADataManager* d = s.make();
  // Three kinds of damage: text that is no JSON, an object where a list is expected, and a list
  // with one element of the wrong type. The last gives the default as a whole, not the readable 1.
  const char* damaged[] = {"not json", "{\"a\":1}", "[1,\"x\"]"};
  for (const char* text : damaged) {
    // Emptied for each text, otherwise the line logged for an earlier one would satisfy the check.
    // The log names the stored key "list1", not the "list" that was passed.
    kw::log::clearLines();
    d->SetString("list", text);
    EXPECT_TRUE(d->GetArray<int>("list").empty()) << text;
    // The default is itself JSON text and goes through parsing too: "[7]" comes back as a vector
    // holding 7.
    EXPECT_EQ(d->GetArray<int>("list", "[7]"), std::vector<int>{7}) << text;
    EXPECT_TRUE(kw::log::contains("list1")) << text;
    EXPECT_EQ(d->GetString("list"), text);  // the store itself is left alone
  }
}

TEST(KeyValueStore, SameStoreSpaceAndDeleteAllOnlyWhenForced) {
  Store s;
  ADataManager* a = s.make();
  ADataManager* b = s.make();
  a->SetInt("shared", 3);
  EXPECT_EQ(b->GetInt("shared"), 3);
  // Written past the managers, so its name follows no prefix or version rule. The forced DeleteAll
  // removes it as well, which shows that it empties the whole store and not just the keys of one
  // manager.
  s.prefs().setInt("QV_OUTSIDE", 1);
  a->DeleteAll();
  EXPECT_TRUE(b->HasKey("shared"));
  a->DeleteAll(true);
  EXPECT_FALSE(b->HasKey("shared"));
  EXPECT_FALSE(s.prefs().hasKey("QV_OUTSIDE"));
}

// -- game progress -----------------------------------------------------------------------

namespace {

// Works without loading the scene. The tests read the first-launch state straight after
// construction, with no frame run in between. ResourcesManager is there for its pyjamaIcons list,
// whose size tells LockAllPyjamas how many keys to write.
struct Progress : GameScene {
  DataManager* data;
  ResourcesManager* resources;
  Progress() {
    auto* o = engine->scene().createObject("Data");
    resources = o->addComponent<ResourcesManager>();
    data = o->addComponent<DataManager>();
  }
};

}  // namespace

TEST(GameProgress, FirstLaunchIsHandledOnce) {
  Progress p;
  EXPECT_EQ(p.data->GetLevel(), 1);
  EXPECT_EQ(p.data->GetWoolBalls(0), 0);
  EXPECT_FALSE(p.data->CheckUnlockPyjama(0));
  EXPECT_EQ(p.data->GetTutoStep(), 0);
  EXPECT_EQ(p.data->CurrentPyjamaID(), -1);
  EXPECT_TRUE(p.data->GetBool("FirstConnexion"));

  p.data->SetPyjama(3);
  // A second manager over the same preferences plays the later launch. FirstConnexion already
  // reads true, so pyjama 3 stays instead of going back to -1.
  p.engine->scene().createObject("Again")->addComponent<DataManager>();
  EXPECT_EQ(p.data->CurrentPyjamaID(), 3);  // a later launch changes nothing
}

TEST(GameProgress, LevelWoolAndTutorialCounters) {
  Progress p;
  p.data->SetInt(DataManager::LEVEL, 7);
  EXPECT_EQ(p.data->NextLevel(), 8);
  EXPECT_EQ(p.prefs().getInt("LEVEL1"), 8);
  p.data->SetInt(DataManager::LEVEL, 1);
  // Level 1 is the floor, so stepping back from it stays there.
  EXPECT_EQ(p.data->PrevLevel(), 1);

  // Without a count one ball is added, so three calls less the two removed leave 1.
  for (int i = 0; i < 3; ++i) p.data->AddWoolBalls(2);
  p.data->RemoveWoolBalls(2, 2);
  EXPECT_EQ(p.data->GetWoolBalls(2), 1);
  // The name is WOOLBALL, type 2 and version 1 run together, not type 21.
  EXPECT_EQ(p.prefs().getInt("WOOLBALL21"), 1);

  // Types 30 and 31 lie on the two sides of the range RemoveAllBalls clears: 30 drops to 0 while
  // 31 keeps its 4.
  p.data->AddWoolBalls(30, 4);
  p.data->AddWoolBalls(31, 4);
  p.data->RemoveAllBalls();
  EXPECT_EQ(p.data->GetWoolBalls(30), 0);
  EXPECT_EQ(p.data->GetWoolBalls(2), 0);
  EXPECT_EQ(p.data->GetWoolBalls(31), 4);

  p.data->NextTutoStep();
  EXPECT_EQ(p.data->GetTutoStep(), 1);
}

TEST(GameProgress, TakenWoolIsPerLevel) {
  Progress p;
  p.data->SetInt(DataManager::LEVEL, 4);
  p.data->SetWoolTaken(5, 2);
  // The key holds the current level 4, then type 2, then ID 5, then version 1. So the first
  // argument is the ID and the second the type, and swapping them below asks about another ball.
  EXPECT_TRUE(p.prefs().hasKey("WOOLMAP4TYPE2ID51"));
  EXPECT_TRUE(p.data->CheckWoolTaken(5, 2));
  EXPECT_FALSE(p.data->CheckWoolTaken(2, 5));
  // Nothing is erased here: the level is part of the key, so after the step to 5 the same ball is
  // looked up under a new name.
  p.data->NextLevel();
  EXPECT_FALSE(p.data->CheckWoolTaken(5, 2));
}

TEST(GameProgress, LockAllPyjamasWritesOneKeyPerIcon) {
  Progress p;
  p.resources->pyjamaIcons.resize(6);
  // Seven are unlocked against six icons, so index 6 shows that locking stops at the size of the
  // icon list.
  for (int i = 0; i < 7; ++i) p.data->UnlockPyjama(i);
  // Locking must overwrite the keys that unlocking wrote. Extra or deleted keys would change this
  // count.
  const size_t keys = p.prefs().entries().size();
  p.data->LockAllPyjamas();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(p.data->CheckUnlockPyjama(i)) << i;
  EXPECT_TRUE(p.data->CheckUnlockPyjama(6));
  EXPECT_EQ(p.prefs().entries().size(), keys);
}

TEST(GameProgress, CharacterQueriesUnlockCharacterZero) {
  Progress p;
  // The query is not a pure read: asking about character 5 also leaves character 0 unlocked,
  // stored as NUMCHARACTER, 0 and version 1.
  EXPECT_FALSE(p.data->IsUnlockNumCharacter(5));
  EXPECT_EQ(p.prefs().getInt("NUMCHARACTER01"), 1);
  EXPECT_EQ(p.data->GetPseudo(), "Player");
  EXPECT_EQ(p.data->GetNumCharacter(), -1);
}

TEST(GameProgress, SavedAtPauseAndQuit) {
  const auto dir = gametest::tempPath("progress-save");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  int saves = 0;
  {
    kw::EngineSettings settings;
    settings.dataDir = dir;
    GameScene s(settings);
    auto* data = s.engine->scene().createObject("Data")->addComponent<DataManager>();
    data->onSave().add([&] { ++saves; });
    s.frames(1);
    data->SetInt(DataManager::LEVEL, 9);
    s.engine->setPaused(true);
    EXPECT_EQ(saves, 1);
    // No frame has run since the pause, so zero pending writes means that the save itself flushed
    // them.
    EXPECT_EQ(s.prefs().pendingCount(), 0u);  // written at the save point, not at the next frame
    s.engine->setPaused(false);
    EXPECT_EQ(saves, 1);
  }
  EXPECT_EQ(saves, 2);  // the quit
  // Opened on the file once the engine is gone, so the 9 can only come from disk.
  kw::Preferences reread;
  reread.open(dir / "preferences.sqlite");
  EXPECT_EQ(reread.getInt("LEVEL1"), 9);
}

// -- SDK data ----------------------------------------------------------------------------

namespace {

// load() runs before QVManager::instance is dereferenced. Both pointers are borrowed from managers
// held there, and events() lists what the Tenjin manager has sent so far.
struct SdkData : GameScene {
  QVDataManager* data;
  ZezoDuvuz::TenjinManager* tenjin;
  explicit SdkData(kw::EngineSettings settings = {}) : GameScene(settings) {
    load();
    data = ZezoDuvuz::QVManager::instance->dataManager.get();
    ZezoDuvuz::QVManager::instance->mmpManager->Init();  // the attribution services receive events
    tenjin = ZezoDuvuz::QVManager::instance->mmpManager->tenjinManager.get();
  }
  std::vector<std::string> events() { return tenjin->sentEvents(); }
};

}  // namespace

TEST(SdkData, FreshInstallDefaultsAndToggles) {
  SdkData s;
  QVDataManager* d = s.data;
  EXPECT_TRUE(d->GetSoundEffect());
  EXPECT_TRUE(d->GetSoundMusic());
  EXPECT_TRUE(d->GetVibration());
  EXPECT_TRUE(d->GetGdprAds());
  EXPECT_TRUE(d->GetGdprAnalytics());
  EXPECT_EQ(d->GetLanguage(), "EN");
  EXPECT_TRUE(d->HasLanguage()) << "localisation stores the system's language on the first launch";
  EXPECT_EQ(d->GetInterstitialsNb(), 0);
  EXPECT_TRUE(d->GetAshvaleRevenue().empty());

  // The toggle flips what the getter answers, so from a default of on the first call stores 0 and
  // the second turns it back on.
  d->ToggleSoundMusic();
  EXPECT_EQ(s.prefs().getInt("SOUNDMUSIC1"), 0);
  EXPECT_FALSE(d->GetSoundMusic());
  d->ToggleSoundMusic();
  EXPECT_TRUE(d->GetSoundMusic());
}

TEST(SdkData, FirstLaunchTimeIsWrittenOnce) {
  using namespace std::chrono;
  const sys_seconds first = sys_days{year{2026} / 3 / 5} + hours{10};
  // The clock must be replaced before SdkData loads the scene, because the first launch time is
  // stored during that load.
  ZezoDuvuz::QVClock::now = [&] { return first; };
  SdkData s;
  const int t0 = static_cast<int>(first.time_since_epoch().count());
  EXPECT_EQ(s.prefs().getInt("TIMESTAMP1"), t0);
  // The clock moves 90 seconds on before another manager appears. TIMESTAMP1 must keep the first
  // time, or the difference would come out as 0.
  ZezoDuvuz::QVClock::now = [&] { return first + seconds{90}; };
  s.engine->scene().createObject("Later")->addComponent<QVDataManager>();
  EXPECT_EQ(s.prefs().getInt("TIMESTAMP1"), t0);
  EXPECT_EQ(s.data->GetDiffTimestamp(), 90);
}

TEST(SdkData, MilestoneEventsByCounter) {
  struct Case {
    const char* name;
    const char* counter;  ///< stored key preset before the step
    int preset;
    void (*step)(QVDataManager&);
    std::vector<std::string> sent;
  };
  auto inter = [](QVDataManager& d) { d.IncrementInterstitialsNb(); };
  auto reward = [](QVDataManager& d) { d.IncrementRewardedsNb(); };
  auto lost = [](QVDataManager& d) { d.IncrementLevelPlayed(false); };
  auto won = [](QVDataManager& d) { d.IncrementLevelPlayed(true); };
  // Presets sit one below the count being tried: 9 becomes 10 and sends, 10 becomes 11 and does
  // not. A won game raises both games played and games won. With LEVEL_WON preset to 2 and no
  // games played yet, "1_level_played" goes out first and "3_level_reached" after it.
  const Case cases[] = {
      {"10th interstitial", "INTERSTITIALS_NB1", 9, inter, {"10_interstitials_watched"}},
      {"11th interstitial", "INTERSTITIALS_NB1", 10, inter, {}},
      {"20th interstitial", "INTERSTITIALS_NB1", 19, inter, {"20_interstitials_watched"}},
      {"21st interstitial", "INTERSTITIALS_NB1", 20, inter, {}},
      {"2nd rewarded", "REWARDEDS_NB1", 1, reward, {"2_rewardeds_watched"}},
      {"7th rewarded", "REWARDEDS_NB1", 6, reward, {"7_rewardeds_watched"}},
      {"first game, lost", "LEVEL_PLAYED1", 0, lost, {"1_level_played"}},
      {"5th game, lost", "LEVEL_PLAYED1", 4, lost, {"5_level_played"}},
      {"3rd won game", "LEVEL_WON1", 2, won, {"1_level_played", "3_level_reached"}},
      {"50th won game", "LEVEL_WON1", 49, won, {"1_level_played", "50_level_reached"}},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so counters and sent events do not carry over.
    SdkData s;
    s.prefs().setInt(c.counter, c.preset);
    c.step(*s.data);
    EXPECT_EQ(s.prefs().getInt(c.counter), c.preset + 1) << c.name;
    EXPECT_EQ(s.events(), c.sent) << c.name;
  }
}

TEST(SdkData, EachMilestoneIsSentOnce) {
  SdkData s;
  // Counting from 0 to 30 passes 10, 15 and 20 with one event each; 5, 25 and 30 send nothing.
  for (int i = 0; i < 30; ++i) s.data->IncrementInterstitialsNb();
  EXPECT_EQ(s.events(), (std::vector<std::string>{"10_interstitials_watched", "15_interstitials_watched",
                                                  "20_interstitials_watched"}));
}

// -- stored values that came from outside ----------------------------------------------------

TEST(StoredCounters, StopAtTheLargestValue) {
  using Step = std::function<void(DataManager&, QVDataManager&)>;
  // Each preset is close enough to a limit that plain arithmetic would overflow: INT_MAX - 2 plus
  // 5 must stop at INT_MAX. Removing INT_MIN balls from 0 would give 2147483648, one more than int
  // holds, so it ends at INT_MAX too.
  struct Case {
    const char* name;
    const char* key;
    int preset;
    Step step;  ///< nullptr: counted by the start-up
    int after;
  };
  const Case cases[] = {
      {"level", "LEVEL1", INT_MAX, [](DataManager& d, QVDataManager&) { d.NextLevel(); }, INT_MAX},
      {"wool added", "WOOLBALL21", INT_MAX - 2, [](DataManager& d, QVDataManager&) { d.AddWoolBalls(2, 5); }, INT_MAX},
      {"wool removed", "WOOLBALL21", INT_MIN + 2, [](DataManager& d, QVDataManager&) { d.RemoveWoolBalls(2, 5); },
       INT_MIN},
      {"the most wool removed", "WOOLBALL21", 0, [](DataManager& d, QVDataManager&) { d.RemoveWoolBalls(2, INT_MIN); },
       INT_MAX},
      {"tutorial step", "TUTO_STEP1", INT_MAX, [](DataManager& d, QVDataManager&) { d.NextTutoStep(); }, INT_MAX},
      {"games won", "LEVEL_WON1", INT_MAX, [](DataManager&, QVDataManager& q) { q.IncrementLevelPlayed(true); },
       INT_MAX},
      {"interstitials", "INTERSTITIALS_NB1", INT_MAX,
       [](DataManager&, QVDataManager& q) { q.IncrementInterstitialsNb(); }, INT_MAX},
      {"games started", "QV_PLAYER_GAME_COUNT", INT_MAX,
       [](DataManager&, QVDataManager&) { ZezoDuvuz::QVManager::instance->OnGameStarted(1); }, INT_MAX},
      {"launches", "QV_PLAYER_LAUNCH_COUNT", INT_MAX, nullptr, INT_MAX},
  };
  for (const Case& c : cases) {
    GameScene s;
    // Preset before load(), since the start-up counts the launch. For the row without a step, that
    // load is the whole action under test.
    s.prefs().setInt(c.key, c.preset);
    s.load();
    auto* data = s.component<DataManager>("DataManager");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(ZezoDuvuz::QVManager::instance);
    if (c.step) c.step(*data, *ZezoDuvuz::QVManager::instance->dataManager);
    EXPECT_EQ(s.prefs().getInt(c.key), c.after) << c.name;
  }
}

TEST(GameProgress, LevelIsNeverBelowTheFirst) {
  for (int stored : {0, -5, INT_MIN}) {
    Progress p;
    // Written after Progress is built, so first-launch work cannot replace it. NextLevel counts
    // from the corrected level: a stored -5 reads as 1 and moves to 2, not to -4.
    p.prefs().setInt("LEVEL1", stored);
    EXPECT_EQ(p.data->GetLevel(), 1) << stored;
    EXPECT_EQ(p.data->NextLevel(), 2) << stored;
  }
}
