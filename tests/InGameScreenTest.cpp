// The in-game screen: the first level's tutorial from step 0 to 4, Grandma's two menus, the
// wool counters and the pyjama inventory's craft and equip rules.
#include <gtest/gtest.h>

#include "PlayerTestScene.h"
#include "audio/SoundManager.h"
#include "screens/UIPyjama.h"
#include "screens/UIWool.h"
#include "screens/WoolPanel.h"
#include "sdk/QVManager.h"
#include "world/WoolBall.h"

using namespace Quorvel;
using gametest::Playing;

namespace {

const char* kMenu = "Game/MenuGame";
// The grid names its entries by pyjama number, so entryPath(1) gives
// Game/MenuGame/Inventory/Panel/Grid/Pyjama1, the cat's entry.
std::string entryPath(int pyjama) {
  return std::string(kMenu) + "/Inventory/Panel/Grid/Pyjama" + std::to_string(pyjama);
}

// Adds the steps these tests share to the playing scene. The helpers act on the live scene and its
// data manager, so effects build up within a test, and a table test that needs a clean start
// builds a new Screen for each case.
struct Screen : Playing {
  bool hint(int i) { return menu()->fingersTuto[static_cast<size_t>(i)]->activeSelf(); }
  bool shown(const kw::Ref<kw::Button>& b) { return b->gameObject().activeSelf(); }
  // Takes out whatever is held before adding n, so the stock ends at exactly n and not at n more
  // than before. It writes to the data manager alone; a test that looks at the wool panel calls
  // RefreshUI afterwards.
  void setStock(int type, int n) {
    data()->RemoveWoolBalls(type, data()->GetWoolBalls(type));
    data()->AddWoolBalls(type, n);
  }
  // Holds the stick up until the push button starts to grow from zero scale, then lets go and
  // waits 0.6 s. If Grandma is never reached the loop ends after 240 frames without a failure, and
  // the caller's next check has to show it.
  void walkToGrandma() {
    hold({0, 1});
    for (int i = 0; i < 240 && menu()->_iButtonPush->localScale().x <= 0.0f; ++i) frames(1);
    release();
    run(0.6);
  }
  UIPyjama* entry(int pyjama) { return component<UIPyjama>(entryPath(pyjama)); }
  // A clip counts as heard when the sound manager has a source for it. With no sound manager the
  // answer is false, so a check that a clip is not heard means something only beside one that is.
  bool heard(const char* clip) {
    ZezoDuvuz::SoundManager* sound = QVBehaviour::QVMANAGER->soundManager.get();
    return sound && sound->GetEffectAudioSource(clip) != nullptr;
  }
  void openInventory() {
    ASSERT_TRUE(press(std::string(kMenu) + "/MenuGrandma/bPyamasInventory"));
    frames(2);
  }
};

}  // namespace

TEST(InGameScreen, TutorialRunsFromStepZeroToFour) {
  Screen s;
  MenuGame& m = *s.menu();
  ASSERT_EQ(s.data()->GetTutoStep(), 0);
  EXPECT_FALSE(m.menuPyjamaInventory->activeSelf());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(s.hint(i));

  // Step 0 alone shows no hint: the first one also needs Grandma's buttons, which appear when the
  // player is near her.
  s.walkToGrandma();
  EXPECT_TRUE(s.hint(0));
  EXPECT_FALSE(s.shown(m.bPyamasInventory)) << "no inventory before the first push";

  ASSERT_TRUE(s.press(std::string(kMenu) + "/MenuGrandma/bPushGrandma"));
  EXPECT_EQ(s.data()->GetTutoStep(), 1);
  EXPECT_FALSE(s.hint(0));
  EXPECT_TRUE(s.shown(m.bPyamasInventory));
  s.run(0.7);
  EXPECT_FALSE(s.shown(m.bCancelPushGrandma)) << "held back until the wool is gathered";
  EXPECT_TRUE(m.menuGrandmaPush->activeSelf());
  EXPECT_FALSE(m.menuGrandma->activeSelf());

  // These amounts serve twice: they meet the condition for leaving Grandma at step 1, and they are
  // the cat's price further down, so nothing may spend wool in between.
  s.setStock(0, 20);
  s.setStock(1, 15);
  s.frames(1);
  EXPECT_TRUE(s.hint(1));
  EXPECT_TRUE(s.shown(m.bCancelPushGrandma));
  ASSERT_TRUE(s.press(std::string(kMenu) + "/MenuGrandmaPush/bCancelPushGrandma"));
  EXPECT_EQ(s.data()->GetTutoStep(), 2);
  EXPECT_FALSE(s.hint(1));
  EXPECT_TRUE(s.hint(2));
  s.frames(1);
  EXPECT_TRUE(m.menuGrandma->activeSelf());

  s.openInventory();
  EXPECT_TRUE(m.menuPyjamaInventory->activeSelf());
  EXPECT_EQ(s.data()->GetTutoStep(), 3);
  EXPECT_FALSE(s.hint(2));
  EXPECT_TRUE(s.hint(3));

  UIPyjama& cat = *s.entry(1);
  ASSERT_TRUE(cat.bCraft->interactable) << "20 of type 0 and 15 of type 1 cover the cat";
  ASSERT_TRUE(cat.bCraft->press());
  EXPECT_EQ(s.data()->GetTutoStep(), 4);
  EXPECT_FALSE(s.hint(3));
  EXPECT_FALSE(m.menuPyjamaInventory->activeSelf());
  s.run(3.1);
  EXPECT_EQ(s.player()->currentCostume, Game::Costumes::cat) << "Grandma knitted it: 2.5 + 0.5 s";

  // Later crafts leave the step alone.
  s.setStock(2, 20);
  s.setStock(1, 10);
  s.openInventory();
  ASSERT_TRUE(s.entry(0)->bCraft->press());
  EXPECT_EQ(s.data()->GetTutoStep(), 4);
}

// At least fifteen and twenty, not exactly: the level holds more, and a player who takes one
// more must still be let go of Grandma. Nor does it wait for wool the level can no longer give.
TEST(InGameScreen, TheCancelButtonWaitsForFifteenAndTwentyOrWhatTheLevelCanStillGive) {
  // Type 0 needs 20 and type 1 needs 15, and the button appears at step 1 only. When the level has
  // no type 0 left, 10 of it will do, but type 1 can still be found, so 14 of that keeps the
  // button hidden while 15 shows it.
  struct Case {
    int type0, type1, step;
    bool type0Gone;  ///< the level's balls of type 0 are all gone
    bool shown;
  } cases[] = {{20, 15, 1, false, true}, {19, 15, 1, false, false}, {20, 16, 1, false, true},
               {21, 25, 1, false, true}, {20, 15, 2, false, false}, {0, 0, 1, false, false},
               {10, 15, 1, true, true},  {10, 14, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type0 << "/" << c.type1 << " at step " << c.step
                                    << (c.type0Gone ? ", no type 0 left" : ""));
    Screen s;
    for (int i = 0; i < c.step; ++i) s.data()->NextTutoStep();
    // Hidden by hand first, so that a button found shown was shown by the menu during the frames
    // below.
    s.menu()->bCancelPushGrandma->gameObject().setActive(false);
    if (c.type0Gone)
      for (WoolBall* b : s.game()->map()->gameObject().getComponentsInChildren<WoolBall>())
        if (b->whoolBallTypeID == 0) b->gameObject().setActive(false);
    s.setStock(0, c.type0);
    s.setStock(1, c.type1);
    s.frames(2);
    EXPECT_EQ(s.shown(s.menu()->bCancelPushGrandma), c.shown);
  }
}

// The hand points at a button only while the button is drawn: walking away from Grandma
// takes the hand with her buttons, coming back brings it again.
TEST(InGameScreen, AHintGoesWithTheButtonItPointsAt) {
  Screen s;
  s.walkToGrandma();
  ASSERT_TRUE(s.hint(0));
  s.hold({0, -1});
  for (int i = 0; i < 240 && s.menu()->_iButtonPush->localScale().x > 0.0f; ++i) s.frames(1);
  s.release();
  EXPECT_FALSE(s.hint(0)) << "Grandma's buttons shrank away";
  s.walkToGrandma();
  EXPECT_TRUE(s.hint(0));
}

TEST(InGameScreen, WoolCountersReadCountOverMaxAndTurnGreen) {
  // A null text marks the row where the counter is hidden, and its text and colour are then not
  // checked. Green starts at 20 exactly, and the count is not capped at the maximum: 27 reads
  // 27/20.
  struct Case {
    int n;
    bool shown;
    const char* text;
    bool green;
  } cases[] = {{0, false, nullptr, false},
               {1, true, "1/20", false},
               {19, true, "19/20", false},
               {20, true, "20/20", true},
               {27, true, "27/20", true}};
  Screen s;
  WoolPanel& panel = *s.menu()->woolPanel;
  ASSERT_EQ(panel.uiWools.size(), 7u);
  UIWool& counter = *panel.uiWools[3];
  // Read before the first refresh, while the counter still has its own colour; the rows below 20
  // are compared with it.
  const glm::vec4 base = counter.tWoolNb->color;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    s.setStock(3, c.n);
    panel.RefreshUI();
    EXPECT_EQ(counter.gameObject().activeSelf(), c.shown);
    if (!c.text) continue;
    EXPECT_EQ(counter.tWoolNb->text, c.text);
    EXPECT_EQ(counter.tWoolNb->color, c.green ? UIWool::kReachedColor : base);
  }
}

TEST(InGameScreen, CraftButtonNeedsEveryRowCovered) {
  // The bear's rows: 20 of wool 2, 10 of wool 1.
  struct Case {
    // With 20 and 9 the first row is ticked and the button still refuses, since the second row is
    // one short; with 19 and 10 it is the first row that falls short.
    int wool2, wool1;
    bool craftable;
    bool firstRowTicked;
  } cases[] = {
      {20, 10, true, true}, {19, 10, false, false}, {20, 9, false, true}, {40, 30, true, true}, {0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wool2 << " and " << c.wool1);
    Screen s;
    for (int i = 0; i < 4; ++i) s.data()->NextTutoStep();
    s.setStock(2, c.wool2);
    s.setStock(1, c.wool1);
    s.openInventory();
    UIPyjama& bear = *s.entry(0);
    ASSERT_EQ(bear.UIWoolNecessaries.size(), 2u);
    EXPECT_TRUE(bear.craftInformations->activeSelf());
    EXPECT_FALSE(bear.bEquip->gameObject().activeSelf());
    EXPECT_EQ(bear.bCraft->interactable, c.craftable);
    UIWoolNecessaries& row = *bear.UIWoolNecessaries[0];
    EXPECT_EQ(row.iValidate->activeSelf(), c.firstRowTicked);
    EXPECT_EQ(row.iCross->activeSelf(), !c.firstRowTicked);
    // The row shows the amount required and not the amount held, so it reads 20 with a stock of 0
    // as well as 40.
    EXPECT_EQ(row.tWoolNecessariesNb->text, "20");
  }
}

TEST(InGameScreen, CraftSpendsTheWoolThenEquipIsOfferedUntilWorn) {
  Screen s;
  for (int i = 0; i < 4; ++i) s.data()->NextTutoStep();
  s.setStock(2, 20);
  s.setStock(1, 10);
  // Shows the counter of wool 2 first; otherwise the check that it is hidden after the craft could
  // pass without any refresh.
  s.menu()->woolPanel->RefreshUI();
  s.openInventory();
  UIPyjama& bear = *s.entry(0);
  ASSERT_TRUE(bear.bCraft->press());
  EXPECT_EQ(s.data()->GetWoolBalls(2), 0);
  EXPECT_EQ(s.data()->GetWoolBalls(1), 0);
  EXPECT_FALSE(s.menu()->woolPanel->uiWools[2]->gameObject().activeSelf()) << "counters refreshed";
  EXPECT_TRUE(s.data()->CheckUnlockPyjama(0));
  EXPECT_FALSE(bear.craftInformations->activeSelf());
  EXPECT_TRUE(bear.bEquip->gameObject().activeSelf());
  EXPECT_TRUE(bear.bEquip->interactable) << "not worn yet";
  EXPECT_TRUE(s.heard("Craft"));
  EXPECT_FALSE(s.heard("Costume")) << "not before the cloth lands";
  // The cloth takes the colour of the first row's wool.
  Grandma& nana = *s.grandma();
  // The cloth is there as soon as the craft button is pressed, before the test runs another frame;
  // the costume changes only after the knitting.
  ASSERT_EQ(nana.clothPos->childCount(), 1u);
  EXPECT_EQ(nana.clothPos->child(0)->gameObject().getComponentInChildren<kw::MeshRenderer>()->color(0),
            bear.UIWoolNecessaries[0]->pyjamaColor());

  s.run(3.1);
  EXPECT_EQ(s.player()->currentCostume, Game::Costumes::bear);
  EXPECT_TRUE(s.heard("Costume"));
  s.openInventory();
  EXPECT_FALSE(bear.bEquip->interactable) << "worn now";

  // Wearing another one makes the bear's equip button active again; equipping re-knits.
  s.player()->SetNewPyjama(Game::Costumes::none);
  ASSERT_TRUE(s.press(std::string(kMenu) + "/Inventory/Panel/bClosePyamasInventory"));
  s.openInventory();
  ASSERT_TRUE(bear.bEquip->interactable);
  ASSERT_TRUE(bear.bEquip->press());
  EXPECT_FALSE(s.menu()->menuPyjamaInventory->activeSelf());
  s.run(0.7);
  EXPECT_EQ(s.player()->currentCostume, Game::Costumes::bear) << "0.1 + 0.5 s";
}

TEST(InGameScreen, APyjamaNotCraftableHereShowsNoRequirements) {
  Screen s;  // level 0 crafts the bear and the cat only
  s.setStock(5, 40);
  s.setStock(1, 40);
  s.openInventory();
  UIPyjama& rabbit = *s.entry(2);
  EXPECT_FALSE(rabbit.craftInformations->activeSelf());
  EXPECT_FALSE(rabbit.bEquip->gameObject().activeSelf()) << "the equip button keeps its state";
  // Every pyjama has its entry, icon and first row.
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    UIPyjama* e = s.entry(k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pyjamaID, k);
    EXPECT_FALSE(e->UIWoolNecessaries.empty());
  }
}

TEST(InGameScreen, TheWoolCheatExistsInDevelopmentBuildsOnly) {
  for (bool dev : {true, false}) {
    SCOPED_TRACE(dev ? "development" : "store");
    kw::EngineSettings settings;
    settings.devBuild = dev;
    // The build kind is part of the settings the scene is made with, so each pass makes its own
    // scene and presses Play itself.
    gametest::GameScene s(settings);
    s.load();
    s.frames(3);
    s.press("Game/MenuHome/bPlay");
    s.frames(2);
    const std::string path = std::string(kMenu) + "/bDevWool";
    // The button object is found in both builds; in the store build it is inactive, the press is
    // refused and the stock of type 6 stays 0.
    EXPECT_EQ(s.object(path)->activeSelf(), dev);
    EXPECT_EQ(s.press(path), dev);
    EXPECT_EQ(QVBehaviour::DATAMANAGER->GetWoolBalls(6), dev ? 20 : 0);
  }
}
