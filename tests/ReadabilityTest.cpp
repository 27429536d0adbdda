// What keeps the in-game screen readable and that a layout change could quietly undo: every
// wool type's own symbol on its counter and its requirement rows, and a full count that fits
// its badge with room on both sides. (The colour-blind and contrast figures come from
// build/readability, which the ctest wool_types_readable_in_greyscale runs in a window.)
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PlayerTestScene.h"
#include "platform/render/Image.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/UIWool.h"
#include "screens/UIWoolNecessaries.h"

using namespace Quorvel;

namespace {

/// The symbol picture on a ball icon (its child "Mark").
std::string markOf(kw::GameObject& icon) {
  kw::Transform* mark = icon.transform().find("Mark");
  const auto* image = mark ? mark->gameObject().getComponent<kw::Image>() : nullptr;
  return image && image->sprite ? image->sprite->name : "";
}

}  // namespace

TEST(Readability, EveryWoolTypeShowsItsOwnSymbolOnItsCounterAndEveryRow) {
  gametest::Playing s;
  s.menu()->menuPyjamaInventory->setActive(true);
  s.frames(1);
  std::map<int, std::string> byType;
  for (UIWool* counter : s.object("Game/MenuGame/WoolPanel")->getComponentsInChildren<UIWool>(true)) {
    kw::Transform* ball = counter->transform().find("Ball");
    ASSERT_NE(ball, nullptr);
    byType[counter->woolID] = markOf(ball->gameObject());
  }
  ASSERT_EQ(byType.size(), 7u);
  std::map<std::string, int> owners;
  for (const auto& [type, mark] : byType) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(mark.empty()) << "a counter without its symbol";
    EXPECT_TRUE(owners.emplace(mark, type).second) << mark << " shared with type " << owners[mark];
  }
  int rows = 0;
  for (auto* row : s.object("Game/MenuGame/Inventory")->getComponentsInChildren<UIWoolNecessaries>(true)) {
    SCOPED_TRACE(row->gameObject().name());
    kw::Transform* ball = row->transform().child(0);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(markOf(ball->gameObject()), byType[row->woolID]) << "a row shows another type's symbol";
    ++rows;
  }
  EXPECT_EQ(rows, 12);
}

TEST(Readability, AFullCountFitsItsBadgeWithRoomOnBothSides) {
  gametest::Playing s;
  for (int t = 0; t < 7; ++t) s.data()->AddWoolBalls(t, 20);
  for (UIWool* counter : s.object("Game/MenuGame/WoolPanel")->getComponentsInChildren<UIWool>(true)) {
    counter->RefreshUI();
  }
  s.frames(1);
  constexpr float kRoom = 6.0f;  // units between the label's ink and the badge's edge, each side
  const auto counters = s.object("Game/MenuGame/WoolPanel")->getComponentsInChildren<UIWool>();
  ASSERT_EQ(counters.size(), 7u) << "every counter shows at 20";
  for (UIWool* counter : counters) {
    SCOPED_TRACE(counter->woolID);
    const kw::Text& label = *counter->tWoolNb;
    ASSERT_EQ(label.text, "20/20");
    const kw::UiRect badge = counter->gameObject().getComponent<kw::RectTransform>()->screenRect();
    const kw::UiRect text = label.rectTransform()->screenRect();
    const kw::UiRect icon =
        counter->transform().find("Ball")->gameObject().getComponent<kw::RectTransform>()->screenRect();
    // Screen pixels per unit, from the badge's laid-out width.
    const float perUnit = badge.size().x / 250.0f;
    const float ink = label.preferredSize().x * perUnit;
    const float left = text.center().x - ink / 2.0f, right = text.center().x + ink / 2.0f;
    EXPECT_GE(left - icon.max.x, kRoom * perUnit) << "the count touches its ball";
    EXPECT_GE(badge.max.x - right, kRoom * perUnit) << "the count touches the badge's edge";
  }
}
