// What a first play shows beside the tutorial: the drag hint on the first level until the
// player's first drag, the locks on the pyjamas a level cannot knit, and the level number
// on the home and in-game screens.
#include <gtest/gtest.h>

#include "PlayerTestScene.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/DragHint.h"
#include "sdk/I18nManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel;
using gametest::Playing;

namespace {

const char* kHint = "Game/MenuGame/DragHint";

struct FirstPlay : Playing {
  bool hintShown() { return object(std::string(kHint) + "/Area")->activeSelf(); }
  glm::vec2 fingerAt() { return component<kw::RectTransform>(std::string(kHint) + "/Area/Finger")->anchoredPosition(); }
};

/// The game's scene started on `level` and played.
struct OnLevel : gametest::GameScene {
  explicit OnLevel(int level) {
    prefs().setInt("LEVEL1", level);  // the game store's level, under its key version 1
    load();
    frames(3);
    press("Game/MenuHome/bPlay");
    frames(2);
  }
};

}  // namespace

TEST(FirstPlay, TheDragHintMovesOnTheFirstLevelUntilTheFirstDragAndStaysAway) {
  FirstPlay s;
  ASSERT_TRUE(s.hintShown());
  const glm::vec2 start = s.fingerAt();
  s.run(0.5);
  EXPECT_GT(s.fingerAt().y, start.y + 50.0f) << "the hand strokes upwards";

  // A tap moves nothing: the hint stays.
  s.fingerDown(s.centre());
  s.frames(2);
  s.fingerUp(s.centre());
  s.frames(2);
  EXPECT_TRUE(s.hintShown());

  s.hold({0, 1});
  s.frames(2);
  EXPECT_FALSE(s.hintShown()) << "the first drag ends it";
  s.release();

  // Back home and playing the level again: the player knows the joystick now.
  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  s.frames(3);
  ASSERT_TRUE(s.press("Game/MenuHome/bPlay"));
  s.frames(3);
  EXPECT_FALSE(s.hintShown());
}

TEST(FirstPlay, TheDragHintIsForTheFirstLevelOnly) {
  OnLevel s(2);
  ASSERT_EQ(QVBehaviour::GAME->state(), Game::States::Playing);
  EXPECT_FALSE(s.object(std::string(kHint) + "/Area")->activeSelf());
}

TEST(FirstPlay, EveryPyjamaTheLevelCannotKnitShowsItsLockAndNoOtherDoes) {
  for (int level : {1, 3, 8}) {
    SCOPED_TRACE(level);
    OnLevel s(level);
    ASSERT_TRUE(s.object("Game/MenuGame/MenuGrandma/bPyamasInventory"));
    QVBehaviour::GAME->menuGame->menuPyjamaInventory->setActive(true);
    s.frames(1);
    const std::vector<bool>& craftable = QVBehaviour::GAME->map()->craftableCostume;
    ASSERT_EQ(craftable.size(), 6u);
    int locked = 0;
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      const std::string entry = "Game/MenuGame/Inventory/Panel/Grid/Pyjama" + std::to_string(k);
      const bool shown = s.object(entry + "/Locked")->activeSelf();
      EXPECT_EQ(shown, !craftable[static_cast<size_t>(k)]);
      EXPECT_FALSE(shown && s.object(entry + "/Craft")->activeSelf()) << "a lock and requirements at once";
      locked += shown;
    }
    EXPECT_GT(locked, 0) << "every level leaves some pyjama unknittable";
  }
}

TEST(FirstPlay, TheLevelNumberShowsOnBothScreensInTheChosenLanguage) {
  OnLevel s(3);
  auto text = [&](const char* path) { return s.component<kw::Text>(path)->text; };
  ZezoDuvuz::I18nManager& i18n = *QVBehaviour::QVMANAGER->i18nManager;
  EXPECT_EQ(text("Game/MenuGame/Level/tLevel"), i18n.GetString("LEVEL") + " 3");

  ASSERT_TRUE(s.press("Game/MenuGame/bBack"));
  s.frames(3);
  EXPECT_EQ(text("Game/MenuHome/Level/tLevel"), i18n.GetString("LEVEL") + " 3");

  // Another language, while the home screen shows.
  const std::string before = i18n.GetString("LEVEL");
  for (int i = 0; i < 5 && i18n.GetString("LEVEL") == before; ++i) i18n.NextLanguages();
  ASSERT_NE(i18n.GetString("LEVEL"), before) << "no language words it otherwise";
  s.frames(1);
  EXPECT_EQ(text("Game/MenuHome/Level/tLevel"), i18n.GetString("LEVEL") + " 3");
}
