// The game's flow on the real scene: boot to Home, play, back, win, lose, and the level
// instance that each Home entry builds; level selection and the loader on fixtures.
#include <gtest/gtest.h>

#include <set>

#include "GameTestScene.h"
#include "core/AResourcesManager.h"
#include "core/Cam.h"
#include "core/Game.h"
#include "core/Map.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "data/QVDataManager.h"
#include "platform/services/KeyboardService.h"
#include "player/Player.h"
#include "sdk/QVManager.h"

using namespace Quorvel;
using gametest::GameScene;
using States = Game::States;

namespace {

// Shared start for the flow tests. The constructor loads the real scene and runs three frames,
// enough for the first level to be built and then to run its own first frame, so a test begins at
// Home with its level in place.
struct Booted : GameScene {
  Booted() {
    load();
    frames(3);
  }
  Game* game() { return component<Game>("Game"); }
  // Asks Game again on each call, so it follows a rebuild. A Map pointer kept by a test goes stale
  // once the level is replaced.
  Map* map() { return game()->map(); }
  bool shown(const char* path) { return object(path)->activeSelf(); }
};

}  // namespace

TEST(GameFlow, BootsToHomeWithTheSavedLevelPlaced) {
  Booted s;
  Game* g = s.game();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->state(), States::Home);
  EXPECT_TRUE(s.shown("Game/MenuHome"));
  EXPECT_FALSE(s.shown("Game/MenuGame"));
  EXPECT_FALSE(s.shown("Game/MenuWin"));
  EXPECT_FALSE(s.shown("Game/MenuLose"));
  ASSERT_NE(s.map(), nullptr);
  EXPECT_EQ(s.map()->gameObject().name(), "Map0");
  EXPECT_EQ(s.map()->transform().parent(), &g->transform());

  // The level's first frame put the character on the start, carried the rig along and
  // handed Grandma to the player.
  Player* p = QVBehaviour::PLAYER.get();
  ASSERT_NE(p, nullptr);
  // A reference, not a copy, so the position reads after the move below see the moved character.
  kw::Transform& body = p->character->transform();
  const glm::vec3 start = s.map()->startPos->position();
  EXPECT_NEAR(glm::distance(body.position(), start), 0.0f, 1e-4f);
  Cam* rig = QVBehaviour::CAM.get();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->transform().parent(), &g->transform());
  ASSERT_NE(rig->PositionConstraint.get(), nullptr);
  // The rig's placement in the scene and its constraint's offset must agree, or the camera
  // jumps when the constraint takes over.
  const glm::vec3 offset = rig->PositionConstraint->offset;
  EXPECT_NEAR(glm::distance(rig->transform().position() - body.position(), offset), 0.0f, 1e-4f);
  EXPECT_TRUE(rig->PositionConstraint->constraintActive);
  // From now on the constraint carries the rig after the character.
  body.setPosition(body.position() + glm::vec3(3, 0, 2));
  // The constraint needs a frame to act. The rig must then have moved by the same (3, 0, 2), which
  // leaves its difference from the character equal to the offset.
  s.frames(1);
  EXPECT_NEAR(glm::distance(rig->transform().position() - body.position(), offset), 0.0f, 1e-4f);
  // The camera's base is compared in local space, while Grandma's base two lines below is compared
  // in world space. Keep them apart when changing either.
  EXPECT_EQ(rig->basePos(), rig->qvCamera->transform().localPosition());
  EXPECT_EQ(p->grandma.get(), s.map()->grandma.get());
  EXPECT_EQ(s.map()->grandmaBasePos(), s.map()->grandma->transform().position());
  EXPECT_EQ(s.prefs().getInt("CURRENT_PYJAMA1"), -1);
}

TEST(GameFlow, PlayThenBackRebuildsTheSameTemplate) {
  Booted s;
  // Kept only to compare addresses after the return to Home. By then the object is destroyed, so
  // it must not be dereferenced.
  Map* first = s.map();
  ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
  EXPECT_EQ(s.game()->state(), States::Playing);
  EXPECT_TRUE(kw::log::contains("POUET 1"));
  EXPECT_TRUE(ZezoDuvuz::QVManager::instance->HasGameStarted());
  EXPECT_EQ(s.prefs().getInt("QV_PLAYER_GAME_COUNT"), 1);
  EXPECT_TRUE(s.shown("Game/MenuGame"));
  EXPECT_FALSE(s.shown("Game/MenuHome"));

  // The in-game screen needs this frame to wire bBack before it can be pressed.
  s.frames(1);
  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  EXPECT_EQ(s.game()->state(), States::Home);
  s.frames(2);
  ASSERT_NE(s.map(), nullptr);
  EXPECT_NE(s.map(), first);  // the old instance is gone, not reused
  EXPECT_EQ(s.map()->gameObject().name(), "Map0");
  // An old level still attached would make this seven, so the count also shows that the previous
  // instance has left the hierarchy.
  EXPECT_EQ(s.component<Game>("Game")->transform().childCount(), 6u);  // four screens, rig, one level
  EXPECT_EQ(QVBehaviour::DATAMANAGER->GetLevel(), 1);
}

TEST(GameFlow, WinTwiceAdvancesOnceAndNextBuildsTheNextTemplate) {
  Booted s;
  DataManager* data = QVBehaviour::DATAMANAGER.get();
  // Gives the win some progress to clear. Without it, the checks for 0 wool balls and no pyjama
  // unlock below would prove nothing.
  data->AddWoolBalls(3, 4);
  data->UnlockPyjama(2);
  s.press("Game/MenuHome/bPlay");
  s.frames(1);

  // Win acts only while Playing. The first call moves the state to Win, so the second finds
  // nothing to do: the level goes from 1 to 2, not 3, and both counters stay at 1.
  s.game()->Win();
  s.game()->Win();
  EXPECT_EQ(s.game()->state(), States::Win);
  EXPECT_EQ(data->GetLevel(), 2);
  EXPECT_EQ(data->GetWoolBalls(3), 0);
  EXPECT_FALSE(data->CheckUnlockPyjama(2));
  EXPECT_EQ(s.prefs().getInt("LEVEL_PLAYED1"), 1);
  EXPECT_EQ(s.prefs().getInt("LEVEL_WON1"), 1);
  // The remembered template must be dropped here, since GetMap returns it for as long as it is set
  // and bNext would then rebuild Map0.
  EXPECT_EQ(QVBehaviour::RESOURCESMANAGER->mapLast(), nullptr);
  EXPECT_TRUE(s.shown("Game/MenuWin"));

  s.frames(1);
  ASSERT_TRUE(s.press("Game/MenuWin/bNext"));
  s.frames(2);
  EXPECT_EQ(s.game()->state(), States::Home);
  EXPECT_EQ(s.map()->gameObject().name(), "Map1");
}

TEST(GameFlow, LoseThenRetryReplaysTheTemplateWithoutAdvancing) {
  Booted s;
  s.press("Game/MenuHome/bPlay");
  // As with winning, the repeated call is ignored because the state is no longer Playing. One loss
  // counts as a level played, with no win.
  s.game()->Lose();
  s.game()->Lose();
  EXPECT_EQ(s.game()->state(), States::Lose);
  EXPECT_EQ(s.prefs().getInt("LEVEL_PLAYED1"), 1);
  EXPECT_EQ(s.prefs().getInt("LEVEL_WON1"), 0);
  EXPECT_TRUE(s.shown("Game/MenuLose"));
  s.frames(1);
  ASSERT_TRUE(s.press("Game/MenuLose/bRetry"));
  s.frames(2);
  // The level number is still 1, and level 1 takes Map0. Only a win moves on to the next template.
  EXPECT_EQ(s.map()->gameObject().name(), "Map0");
  EXPECT_EQ(QVBehaviour::DATAMANAGER->GetLevel(), 1);
}

TEST(GameFlow, StateChangesNotifyFirstAndRepeatsAreIgnored) {
  Booted s;
  Game* g = s.game();
  // The second half of each pair is read inside the callback. Finding None in both halves shows
  // that the new state is already stored when the listeners run, so a listener may rely on
  // state().
  std::vector<std::pair<States, States>> seen;  // (argument, state when notified)
  g->onStateChange.add([&](States v) { seen.emplace_back(v, g->state()); });

  g->setState(States::Home);  // current state: nothing at all
  g->Win();                   // not Playing: ignored
  g->Lose();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(g->state(), States::Home);

  g->setState(States::None);  // listeners hear it, no screen changes
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, States::None);
  EXPECT_EQ(seen[0].second, States::None);
  EXPECT_TRUE(s.shown("Game/MenuHome"));
}

TEST(GameFlow, AGrandmaCarriedOutOfHerLevelIsRemovedByTheNextLevel) {
  Booted s;
  kw::GameObject* oldGrandma = &s.map()->grandma->gameObject();
  // Being pushed, she is a child of the character and survives her level's destruction.
  oldGrandma->transform().setParent(&QVBehaviour::PLAYER->character->transform(), true);
  // Turns false once the object is destroyed, which the raw pointer cannot tell. That makes it the
  // one to test after the levels change.
  kw::Ref<kw::GameObject> survivor(oldGrandma);
  s.press("Game/MenuHome/bPlay");
  s.frames(1);  // the in-game screen wires its buttons on its first frame
  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  EXPECT_EQ(s.game()->state(), States::Home);
  // Going back only starts the rebuild. She is still alive here because the new level has not had
  // its first frame yet.
  EXPECT_TRUE(survivor);
  s.frames(1);
  EXPECT_FALSE(survivor);  // the new level's first frame removed her
  EXPECT_EQ(QVBehaviour::PLAYER->grandma.get(), s.map()->grandma.get());
}

// -- level selection ---------------------------------------------------------------------

namespace {

// Level selection without the game scene: load() is not called, the content comes from the fixture
// folder, and the two managers are added by hand to one object.
struct Levels : GameScene {
  ResourcesManager* resources;
  DataManager* data;
  // Static because its result goes to the base constructor, before there is a complete object to
  // call it on.
  static kw::EngineSettings fixtures() {
    kw::EngineSettings s;
    s.contentDir = KW_FIXTURE_DIR "/game";
    return s;
  }
  Levels() : GameScene(fixtures()) {
    auto* o = engine->scene().createObject("Managers");
    data = o->addComponent<DataManager>();
    resources = o->addComponent<ResourcesManager>();
    // With these numbers, levels 1 to 10 take Map0 to Map9 in order. From level 11 the draw is
    // random and leaves out the first two, Map0 and Map1.
    resources->numberMaps = 10;
    resources->ignoreFirstMapRandom = 2;
  }
  // Drops the remembered template first, or GetMap would return the previous choice whatever the
  // level. A null result becomes "(none)", so a failure shows as a readable mismatch instead of a
  // crash.
  std::string pick(int level) {
    data->SetInt(DataManager::LEVEL, level);
    resources->setMapLast(nullptr);
    auto t = resources->GetMap();
    return t ? t->path : "(none)";
  }
};

}  // namespace

TEST(LevelSelection, TemplatesInOrderThenRandomAboveTheIgnoredOnes) {
  Levels l;
  const std::pair<int, const char*> inOrder[] = {{1, "Maps/Map0"}, {2, "Maps/Map1"}, {10, "Maps/Map9"}};
  for (auto& [level, path] : inOrder) EXPECT_EQ(l.pick(level), path) << "level " << level;

  std::set<std::string> drawn;
  // Cycles through levels 11 to 15, all past the ordered range. With eight candidates and a
  // uniform draw, 200 tries miss one of them about twice in a hundred billion runs, so the exact
  // size check below is stable.
  for (int i = 0; i < 200; ++i) drawn.insert(l.pick(11 + i % 5));
  EXPECT_FALSE(drawn.count("Maps/Map0"));
  EXPECT_FALSE(drawn.count("Maps/Map1"));
  EXPECT_EQ(drawn.size(), 8u);  // Map2 .. Map9, all reachable
}

TEST(LevelSelection, TheChoiceStaysUntilTheLevelIsWon) {
  Levels l;
  l.data->SetInt(DataManager::LEVEL, 11);
  auto chosen = l.resources->GetMap();
  // Compares the template itself, not its path. Level 11 is in the random range, so a fresh draw
  // on each call would almost surely differ within twenty tries.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(l.resources->GetMap(), chosen);  // retries and returns home
  std::set<std::string> after;
  // Runs through levels 12 to 61, each with a fresh draw. A repeat from one level to the next is
  // allowed, so the test asks only for more than one distinct path.
  for (int i = 0; i < 50; ++i) {
    l.resources->setMapLast(nullptr);  // what winning does: the choice is dropped, the level goes up
    l.data->NextLevel();
    after.insert(l.resources->GetMap()->path);
  }
  EXPECT_GT(after.size(), 1u);
}

TEST(LevelSelection, CountOfTheUnbrokenSeriesOfTemplateFiles) {
  namespace fs = std::filesystem;
  const fs::path root = gametest::tempPath("count");
  fs::create_directories(root / "Maps/Sub");
  // Map1 sits in a subfolder and still counts. Map2 has the right number but the wrong extension,
  // so the series ends after 0 and 1, and Map3 is not reached.
  for (const char* f : {"Maps/Map0.json", "Maps/Sub/Map1.json", "Maps/Map3.json", "Maps/Map2.txt"})
    std::ofstream(root / f) << "{}";
  EXPECT_EQ(ResourcesManager::GetCount(root, "Maps/", "Map*.json"), 2);  // a gap at 2 ends it
  EXPECT_EQ(ResourcesManager::GetCount(root, "Nothing/", "Map*.json"), 0);
  // Pins the game's own content: adding or removing a map file in the series means updating this
  // number.
  EXPECT_EQ(ResourcesManager::GetCount(KW_CONTENT_DIR, ResourcesManager::PATH_MAP, "Map*.json"), 8);
}

TEST(ResourceLoader, SeriesStopsAtAGapAndLogsOnlyWithItsCategory) {
  Levels l;
  auto* qvObject = l.engine->scene().createObject("Sdk");
  auto* qv = qvObject->addComponent<ZezoDuvuz::QVManager>();
  // A fresh config has the resource category off, so the first load below must leave no line in
  // the log.
  qv->qvConfig = std::make_shared<ZezoDuvuz::QVConfig>();

  auto series = l.resources->LoadIterator<kw::TextAsset>("Series/Item", 0);
  EXPECT_EQ(series.size(), 3u);
  EXPECT_FALSE(kw::log::contains("Ressource Loader"));

  qv->qvConfig->activeLogs = ZezoDuvuz::QVLogCategories::GUResourceLoad;
  // Called again just for its log line, now that the category is on.
  l.resources->LoadIterator<kw::TextAsset>("Series/Item", 0);
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz - Ressource Loader] [Series/Item] : 3 TextAsset load !"));
  // The numbered walk stopped at the gap with 3 items, while the dictionary takes the folder as a
  // whole and finds 4.
  EXPECT_EQ(l.resources->LoadDictionary<kw::TextAsset>("Series").size(), 4u);
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz - Ressource Loader] [Series] : 4 TextAsset load !"));
  auto config = l.resources->LoadJson<ZezoDuvuz::QVConfig>("Config");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->InterstitialInterval, 3.5f);
  EXPECT_EQ(config->ABSamples, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(l.resources->LoadJson<ZezoDuvuz::QVConfig>("Missing/File").has_value());
  EXPECT_TRUE(kw::log::contains("[ZezoDuvuz - Ressource Loader] [JSON]: Missing/File not found !"));
}

TEST(ResourceLoader, ManyReleaseRequestsInAFrameGiveOneReleaseOnTheNext) {
  Levels l;
  // Taken as a baseline because setting up the scene may already have caused releases.
  const size_t before = l.engine->resources().releaseCount();
  l.resources->UnloadUnusedAssets();
  l.resources->UnloadUnusedAssets();
  EXPECT_EQ(l.engine->resources().releaseCount(), before);
  l.frames(1);
  EXPECT_EQ(l.engine->resources().releaseCount(), before + 1);
  // Further frames must add nothing, which shows that the pending request is cleared once it has
  // been served.
  l.frames(3);
  EXPECT_EQ(l.engine->resources().releaseCount(), before + 1);
}

// -- behaviour base ----------------------------------------------------------------------

namespace {
// A minimal behaviour for these tests. The sink is optional and counts destruction hooks; the
// integer it points to must outlive the scene, so declare it before the scene.
struct Probe : QVBehaviour {
  int* sink = nullptr;
  void OnDestroyNotQuitting() override {
    if (sink) ++*sink;
  }
};
}  // namespace

TEST(Behaviour, CallbacksAreOwnedAndHiddenOwnersDropThem) {
  GameScene s;
  auto* p = s.engine->scene().createObject("Probe")->addComponent<Probe>();
  int fired = 0;
  p->InvokeCallback(0.0f, [&] { ++fired; });
  EXPECT_EQ(fired, 0);  // never inside the call
  s.frames(2);
  EXPECT_EQ(fired, 1);

  p->InvokeCallback(0.5f, [&] { ++fired; });
  // Hide and Display come back to back, so the object is active again when the half second is
  // over. A callback that was merely paused would fire during the one second run below; a dropped
  // one does not.
  p->Hide();
  EXPECT_FALSE(p->gameObject().activeSelf());
  p->Display();
  s.engine->runSeconds(1.0);
  EXPECT_EQ(fired, 1);  // hiding dropped it
}

TEST(Behaviour, DestructionHookRunsOnlyOutsideTheQuit) {
  int cleanups = 0;
  {
    GameScene s;
    auto* a = s.engine->scene().createObject("A")->addComponent<Probe>();
    auto* b = s.engine->scene().createObject("B")->addComponent<Probe>();
    a->sink = b->sink = &cleanups;
    s.engine->scene().destroy(&a->gameObject());
    s.frames(1);
    EXPECT_EQ(cleanups, 1);
  }  // B goes with the quit
  // B was still alive when the scene closed. Had its hook run during the quit, this would be 2.
  EXPECT_EQ(cleanups, 1);
}

TEST(Behaviour, TheOrchestratorSlotFillsFromTheNextScriptAfterIt) {
  GameScene s;
  // The slot is static and shared by the behaviours, so it is emptied first to give the test a
  // known start.
  QVBehaviour::QVMANAGER = nullptr;
  auto* early = s.engine->scene().createObject("Early")->addComponent<Probe>();
  EXPECT_EQ(early->qvManager(), nullptr);
  auto* qv = s.engine->scene().createObject("Sdk")->addComponent<ZezoDuvuz::QVManager>();
  // Creating the manager does not fill the slot by itself. The next behaviour created does, and
  // the earlier one then sees it too because they read the same slot.
  EXPECT_EQ(early->qvManager(), nullptr);
  s.engine->scene().createObject("Late")->addComponent<Probe>();
  EXPECT_EQ(early->qvManager(), qv);
}

namespace {
// Stays visible until a test clears open, then reports the chosen final status. The text is "Nina"
// whatever the outcome, so a skipped action cannot be put down to empty input.
struct FakeKeyboard : kw::ScreenKeyboard {
  bool open = true;
  Status final = Status::Done;
  bool active() const override { return open; }
  Status status() const override { return open ? Status::Visible : final; }
  std::string text() const override { return "Nina"; }
};
}  // namespace

TEST(Behaviour, KeyboardActionRunsOnlyWhenConfirmed) {
  using Status = kw::ScreenKeyboard::Status;
  for (Status final : {Status::Done, Status::Canceled, Status::LostFocus}) {
    GameScene s;
    auto keyboard = std::make_shared<FakeKeyboard>();
    keyboard->final = final;
    // The opener hands out the same keyboard the test holds, so clearing open below closes the one
    // the behaviour is watching.
    kw::KeyboardService::of(*s.engine)->setOpener([&](const kw::KeyboardRequest&) { return keyboard; });
    auto* p = s.engine->scene().createObject("Probe")->addComponent<Probe>();
    std::vector<std::string> typed;
    p->OpenKeyboard([&](const std::string& t) { typed.push_back(t); }, "");
    s.frames(3);
    EXPECT_TRUE(typed.empty());
    keyboard->open = false;
    s.frames(3);
    EXPECT_EQ(typed, final == Status::Done ? std::vector<std::string>{"Nina"} : std::vector<std::string>{});
  }
  GameScene none;  // no keyboard on this platform: nothing ever runs
  auto* p = none.engine->scene().createObject("Probe")->addComponent<Probe>();
  bool ran = false;
  p->OpenKeyboard([&](const std::string&) { ran = true; }, "");
  none.frames(3);
  EXPECT_FALSE(ran);
}

TEST(Behaviour, DebugLinesOnlyInDevelopmentBuilds) {
  for (bool dev : {true, false}) {
    kw::EngineSettings settings;
    settings.devBuild = dev;
    GameScene s(settings);
    QVBehaviour::DebugLog("debug info");
    QVBehaviour::DebugLogWarning("debug warning");
    QVBehaviour::DebugLogError("debug error");
    // An exact count, so each scene must start with an empty log. Otherwise the second pass would
    // still see the three lines of the first.
    EXPECT_EQ(kw::log::lines().size(), dev ? 3u : 0u) << dev;
    EXPECT_EQ(kw::log::contains("debug error"), dev);
  }
}

TEST(GameFlow, ATapOnThePlayButtonStartsTheLevel) {
  Booted s;
  using T = kw::PointerEvent::Type;
  const glm::vec2 play{624.0f, 530.0f};  // bottom centre of the 1248 x 2688 screen, 420 px up
  // Down and Up are fed at the same point in separate frames, so the tap goes through input
  // handling and hit testing. The press() helper names the button by path instead.
  s.engine->input().push({T::Down, 0, play});
  s.frames(1);
  s.engine->input().push({T::Up, 0, play});
  s.frames(1);
  EXPECT_EQ(s.game()->state(), States::Playing);
}
