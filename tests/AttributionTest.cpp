// The stand-ins of the outside attribution and social SDKs: what each service would have
// been sent, in order, and the social SDK's start and hide-game notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestScene.h"
#include "platform/services/OutsideServices.h"
#include "platform/services/SocialNetwork.h"
#include "sdk/FBManager.h"
#include "sdk/MmpManager.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;

namespace {

// Only configFile is set, so the other settings keep their defaults and each test names just the
// keys it depends on.
kw::EngineSettings withConfig(const std::string& json) {
  kw::EngineSettings s;
  s.configFile = gametest::writeFile("attribution.json", json);
  return s;
}

// Joins each recorded call into one string, leaving out the last space when there is no detail, so
// a comparison with a plain list checks content, count and order together.
std::vector<std::string> calls(kw::Engine& engine) {
  std::vector<std::string> out;
  for (const kw::ServiceCall& c : engine.system<kw::OutsideServices>()->calls())
    out.push_back(c.service + " " + c.call + (c.detail.empty() ? "" : " " + c.detail));
  return out;
}

}  // namespace

TEST(AttributionRecord, EnabledServicesInOrderWithoutSecrets) {
  GameScene s(withConfig(R"({"AndroidBanner": "b", "MmpAdjustAppToken": "tok-SECRET"})"));
  // Must be stored before load(): this launch then counts as 20, which gives the 20_game_launch
  // event expected below.
  s.prefs().setInt("QV_PLAYER_LAUNCH_COUNT", 19);
  s.load();
  MmpManager* mmp = QVManager::instance->mmpManager.get();
  mmp->SendEvent("1_level_played");
  mmp->SetConsent(false);
  const std::vector<std::string> expected{
      "attribution.first configure environment=production, log=suppressed",
      "attribution.first start",
      "attribution.second instance",
      "attribution.second connect",
      "attribution.second deferred deeplink request",
      "attribution.second subscribe impression revenue",
      "attribution.second event 20_game_launch",
      "attribution.second event 1_level_played",
      "attribution.second opt out",
  };
  EXPECT_EQ(calls(*s.engine), expected);
  // Searches for part of the token, so a shortened or embedded copy fails too, and still runs when
  // the list above differs.
  for (const std::string& c : calls(*s.engine)) EXPECT_EQ(c.find("SECRET"), std::string::npos) << c;
}

TEST(AttributionRecord, NothingStartsWithoutAnAdUnit) {
  // The token alone, without the AndroidBanner key of the test above, must leave even an explicit
  // SendEvent unrecorded.
  GameScene s(withConfig(R"({"MmpAdjustAppToken": "t"})"));
  s.load();
  QVManager::instance->mmpManager->SendEvent("1_level_played");
  EXPECT_TRUE(calls(*s.engine).empty());
}

TEST(SocialSdk, StartsWhenConfiguredAndFreezesWhileItCoversTheGame) {
  {
    GameScene s;
    s.load();
    // One frame is enough for activation in the next block, so two frames here show that it is not
    // merely late.
    s.frames(2);
    EXPECT_TRUE(kw::log::contains("[ZezoDuvuz][CONFIG][Facebook] not init"));
    EXPECT_TRUE(calls(*s.engine).empty());
  }
  {
    GameScene s(withConfig(R"({"FbAppId": "123"})"));
    s.load();
    // Checked before any frame runs: load() records the initialize call, and activation follows
    // only with the first frame.
    EXPECT_EQ(calls(*s.engine), std::vector<std::string>{"social initialize"});
    s.frames(1);
    EXPECT_EQ(calls(*s.engine), (std::vector<std::string>{"social initialize", "social activate app"}));
    kw::SocialNetwork* sdk = s.engine->system<kw::SocialNetwork>();
    sdk->setGameShown(false);
    EXPECT_EQ(s.engine->time().timeScale, 0.0f);
    sdk->setGameShown(true);
    EXPECT_EQ(s.engine->time().timeScale, 1.0f);
  }
  {
    GameScene s(withConfig(R"({"FbAppId": "123"})"));
    // Set before load(), which already makes the initialize call; the attempt is still recorded,
    // but no activation follows it.
    s.engine->system<kw::SocialNetwork>()->setFailInitialization(true);
    s.load();
    s.frames(1);
    EXPECT_TRUE(kw::log::contains("Failed to Initialize the Facebook SDK"));
    EXPECT_EQ(calls(*s.engine), std::vector<std::string>{"social initialize"});
  }
}
