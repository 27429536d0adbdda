// Playing on a desktop without a window: where the window opens and what it remembers, and
// the keys' and gamepad's way into the game (the virtual finger through the real joystick,
// the main button and Escape on each screen).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "PlayerTestScene.h"
#include "TempFolder.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/ui/Navigation.h"
#include "platform/window/WindowPlacement.h"
#include "screens/SettingManager.h"
#include "sdk/GdprManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel;
using gametest::Playing;
using kw::FrameBorders;
using kw::WindowRect;

namespace {

constexpr double kPortrait = 416.0 / 896.0;

TEST(WindowPlacement, TheLargestPortraitWindowWhoseFrameFitsTheUsableArea) {
  struct Case {
    const char* name;
    WindowRect usable;
    FrameBorders borders;
    WindowRect expected;
  } cases[] = {
      // The 1366 x 768 laptop with a 32-point panel at the top and a 30-point title bar.
      {"short and wide", {0, 32, 1366, 736}, {30, 1, 1, 1}, {519, 62, 327, 705}},
      {"no frame", {0, 0, 1920, 1080}, {}, {709, 0, 501, 1080}},
      // A portrait display narrower than the shape: the width decides.
      {"tall and narrow", {0, 0, 400, 1200}, {}, {0, 169, 400, 861}},
      {"second display", {1920, 0, 1280, 1024}, {}, {2322, 0, 475, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowRect r = kw::fitPortrait(c.usable, kPortrait, c.borders);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
    EXPECT_NEAR(double(r.w) / r.h, kPortrait, 0.003);
    EXPECT_GE(r.y - c.borders.top, c.usable.y) << "the title bar is on the screen";
    EXPECT_LE(r.y + r.h + c.borders.bottom, c.usable.y + c.usable.h);
  }
}

TEST(WindowPlacement, ASavedPlaceIsKeptWhereItFitsAndBroughtInsideWhereItDoesNot) {
  const WindowRect usable{0, 0, 1366, 768};
  const FrameBorders frame{30, 0, 0, 0};
  EXPECT_EQ(kw::keepInside({100, 50, 300, 646}, usable, kPortrait, frame), (WindowRect{100, 50, 300, 646}));
  // Left on a display that is gone or smaller now: moved back, the size kept.
  EXPECT_EQ(kw::keepInside({3000, 900, 300, 646}, usable, kPortrait, frame), (WindowRect{1066, 122, 300, 646}));
  // Taller than the display now: shrunk to the largest that fits, the shape kept.
  const WindowRect big = kw::keepInside({0, 0, 500, 1077}, usable, kPortrait, frame);
  EXPECT_EQ(big.h, 738);
  EXPECT_EQ(big.y, 30);
}

TEST(WindowPlacement, RemembersPlaceSizeAndFullscreenAndIgnoresABrokenFile) {
  const auto dir = testutil::processTempFolder("kw-placement-");
  const auto file = dir / "sub" / "window-placement";
  ASSERT_TRUE(kw::writePlacement(file, {{-20, 40, 333, 717}, true}));
  auto back = kw::readPlacement(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rect, (WindowRect{-20, 40, 333, 717}));
  EXPECT_TRUE(back->fullscreen);
  for (const char* text : {"", "1 2 3", "1 2 0 4 0", "1 2 3 4 5", "1 2 3 4 0 extra", "a b c d e"}) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_FALSE(kw::readPlacement(file)) << '"' << text << '"';
  }
  EXPECT_FALSE(kw::readPlacement(dir / "never-written"));
}

// A suspended engine (its window minimised) runs its systems' idle hooks instead of frames;
// on a real clock, the wait they made is left out of the frame that resumes, so game time
// takes no leap. Pause notifications come once each way.
TEST(Suspension, IdleFramesKeepTimeStillAndTheWaitIsLeftOutOfTheNextFrame) {
  struct Waiter : kw::EngineSystem {
    int idles = 0;
    std::vector<bool> pauses;
    void idle(kw::Engine&) override {
      ++idles;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void applicationPause(kw::Engine&, bool paused) override { pauses.push_back(paused); }
  };
  kw::log::setConsole(false);
  kw::EngineSettings settings;
  settings.frameLength = 0.0;  // the real clock
  kw::Engine engine(settings);
  Waiter* w = engine.addSystem(std::make_unique<Waiter>());
  engine.frame(0.02);
  engine.setSuspended(true);
  EXPECT_TRUE(engine.paused());
  const double before = engine.time().unscaledTime;
  engine.frame(0.02);
  engine.frame(0.08);  // the caller measured the last wait too
  EXPECT_EQ(w->idles, 2);
  EXPECT_EQ(engine.time().unscaledTime, before);
  EXPECT_EQ(engine.time().frameCount, 1u);
  engine.setSuspended(false);
  engine.frame(0.08);
  EXPECT_LT(engine.time().unscaledDeltaTime, 0.03f);
  EXPECT_EQ(engine.time().frameCount, 2u);
  EXPECT_EQ(w->pauses, (std::vector<bool>{true, false}));
}

// The virtual finger held at full deflection gives the joystick's full output, floating or
// static, straight and diagonally: the rules a finger meets hold for it too.
TEST(DesktopControls, SteeringMovesTheRealJoystickAsFarAsAFingerCan) {
  using Action = UiJoystick::e_Action;
  for (bool isStatic : {false, true}) {
    SCOPED_TRACE(isStatic ? "static" : "floating");
    Playing s;
    s.joystick()->isStatic = isStatic;
    std::vector<std::pair<glm::vec2, Action>> seen;
    s.joystick()->onMove.add([&](glm::vec2 v, Action a) { seen.emplace_back(v, a); });
    kw::Navigation* nav = kw::Navigation::of(*s.engine);
    ASSERT_TRUE(nav);
    const glm::vec2 screen(s.engine->screen().width, s.engine->screen().height);
    nav->steer(s.engine->input(), {1, 0}, screen);
    s.frames(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, Action::BEGAN);
    EXPECT_NEAR(seen[1].first.x, 1.0f, 1e-3);
    nav->steer(s.engine->input(), {3, 3}, screen);  // cut to length 1
    s.frames(1);
    EXPECT_NEAR(seen.back().first.x, 0.7071f, 1e-3);
    EXPECT_NEAR(seen.back().first.y, 0.7071f, 1e-3);
    s.frames(5);
    EXPECT_GT(glm::length(glm::vec2(s.rb().velocity().x, s.rb().velocity().z)), 0.1f) << "the character runs";
    nav->steer(s.engine->input(), {0, 0}, screen);
    s.frames(1);
    EXPECT_EQ(seen.back().second, Action::ENDED);
    EXPECT_FALSE(nav->steering());
  }
}

TEST(DesktopControls, EnterAndEscapeOnEachScreen) {
  Playing s;  // home, then play pressed
  kw::Navigation* nav = kw::Navigation::of(*s.engine);
  ASSERT_TRUE(nav);
  EXPECT_FALSE(nav->pressMain()) << "no Grandma near: no main button in game";
  // The pyjama inventory is a panel: Escape closes it and play goes on.
  ASSERT_TRUE(s.press("Game/MenuGame/MenuGrandma/bPyamasInventory"));
  s.frames(2);
  ASSERT_TRUE(s.menu()->menuPyjamaInventory->activeSelf());
  EXPECT_TRUE(nav->escape());
  s.frames(2);
  EXPECT_FALSE(s.menu()->menuPyjamaInventory->activeSelf());
  EXPECT_EQ(s.game()->state(), Game::States::Playing);
  // Escape again is the back button: home.
  EXPECT_TRUE(nav->escape());
  s.frames(2);
  ASSERT_EQ(s.game()->state(), Game::States::Home);
  // At home Escape does nothing; the settings panel, once open, is what it closes.
  EXPECT_FALSE(nav->escape());
  EXPECT_EQ(s.game()->state(), Game::States::Home);
  ASSERT_TRUE(s.press("Game/MenuHome/bSetting"));
  s.frames(2);
  auto* settings = QVBehaviour::QVMANAGER->settingManager.get();
  ASSERT_TRUE(settings && settings->gameObject().activeInHierarchy());
  EXPECT_FALSE(nav->pressMain()) << "the play button is under the panel";
  EXPECT_TRUE(nav->escape());
  s.frames(2);
  EXPECT_FALSE(settings->gameObject().activeInHierarchy());
  // Enter is the play button.
  EXPECT_TRUE(nav->pressMain());
  s.frames(2);
  EXPECT_EQ(s.game()->state(), Game::States::Playing);
  // Near Grandma the push button is up, and Enter presses it.
  s.menu()->_iButtonPush->setLocalScale(glm::vec3(1.0f));
  EXPECT_TRUE(nav->pressMain());
  s.frames(2);
  EXPECT_TRUE(s.player()->moveGrandma);
}

// The consent question wants an answer: Escape neither closes it nor reaches the screen
// under it, except from its last step back to the second; Enter accepts.
TEST(DesktopControls, ConsentStepsTakeEnterAndOnlyTheLastOneTakesEscape) {
  Playing s;
  kw::Navigation* nav = kw::Navigation::of(*s.engine);
  ZezoDuvuz::GdprManager* gdpr = QVBehaviour::QVMANAGER->gdprManager.get();
  ASSERT_TRUE(gdpr);
  bool answered = false;
  gdpr->Show([&] { answered = true; });
  s.frames(2);
  ASSERT_TRUE(gdpr->step1->activeInHierarchy());
  EXPECT_FALSE(nav->escape());
  s.frames(2);
  EXPECT_TRUE(gdpr->step1->activeInHierarchy());
  EXPECT_EQ(s.game()->state(), Game::States::Playing) << "the in-game back button is under the question";
  ASSERT_TRUE(gdpr->bS1No->press());
  ASSERT_TRUE(gdpr->bS2Next->press());
  s.frames(2);
  ASSERT_TRUE(gdpr->step3->activeInHierarchy());
  EXPECT_TRUE(nav->escape());
  s.frames(2);
  EXPECT_TRUE(gdpr->step2->activeInHierarchy());
  EXPECT_TRUE(nav->pressMain());
  s.frames(2);
  EXPECT_FALSE(gdpr->step2->activeInHierarchy());
  EXPECT_TRUE(answered);
}

// A full-screen ad covers the screens: until its close button shows, neither Escape nor
// Enter reaches what is under it; then Escape closes it.
TEST(DesktopControls, AFullScreenAdTakesEscapeOnlyOnceItCanBeClosed) {
  Playing s;
  kw::Navigation* nav = kw::Navigation::of(*s.engine);
  kw::HouseAdNetwork* net = s.engine->system<kw::HouseAdNetwork>();
  ASSERT_TRUE(net);
  net->settings().fillRate = 1.0f;
  net->settings().loadLatency = 0.1f;
  net->settings().displayFailureRate = 0.0f;
  net->settings().interstitialCountdown = 3.0f;
  net->initializeSdk();
  net->loadInterstitial("u");
  s.engine->runSeconds(0.3);
  ASSERT_TRUE(net->isInterstitialReady("u"));
  net->showInterstitial("u");
  s.frames(1);
  ASSERT_NE(net->fullscreenView(), nullptr);
  s.menu()->_iButtonPush->setLocalScale(glm::vec3(1.0f));  // a main button under the ad
  EXPECT_FALSE(nav->escape());
  EXPECT_FALSE(nav->pressMain());
  s.frames(2);
  EXPECT_EQ(s.game()->state(), Game::States::Playing);
  EXPECT_FALSE(s.player()->moveGrandma);
  s.engine->runSeconds(3.1);
  EXPECT_TRUE(nav->escape());
  EXPECT_EQ(net->fullscreenView(), nullptr);
  s.frames(2);
  EXPECT_EQ(s.game()->state(), Game::States::Playing);
}

TEST(DesktopControls, TheWinScreensButtonIsBothMainAndBack) {
  for (bool viaEscape : {false, true}) {
    Playing s;
    s.game()->setState(Game::States::Win);
    s.frames(2);
    kw::Navigation* nav = kw::Navigation::of(*s.engine);
    EXPECT_TRUE(viaEscape ? nav->escape() : nav->pressMain());
    s.frames(2);
    EXPECT_EQ(s.game()->state(), Game::States::Home);
  }
}

}  // namespace
