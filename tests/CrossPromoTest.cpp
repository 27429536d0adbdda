// Cross-promotion: the identified ads requests and their promotion query, the box shown
// once its video is ready, the click report before the store page, retries; and the video
// player decoding a clip written by the video writer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "GameTestScene.h"
#include "HostileServer.h"
#include "StubServer.h"
#include "ads/Ads.h"
#include "platform/services/Browser.h"
#include "platform/Log.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/video/VideoPlayer.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;
using nettest::StubServer;

namespace {

/// A four-frame clip: red, green, blue, white.
const std::string& clip() {
  // Written on the first call and kept for the whole process, so all tests share one file. The
  // clip is 64 by 48 pixels at 10 frames per second, which makes each of the four frames last 0.1
  // s.
  static const std::string file = [] {
    const std::string f = gametest::tempPath("clip.mp4").string();
    std::string error;
    // Strong but not pure colours: 230 is about 0.9 and 30 about 0.12 on the 0 to 1 scale, so
    // small shifts from video compression stay clear of the tests' threshold of 0.5.
    const uint8_t colours[4][3] = {{230, 30, 30}, {30, 230, 30}, {30, 30, 230}, {240, 240, 240}};
    kw::writeVideo(
        f, 64, 48, 10, 4,
        [&](int frame, std::vector<uint8_t>& rgba) {
          for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = colours[frame][0];
            rgba[i + 1] = colours[frame][1];
            rgba[i + 2] = colours[frame][2];
            rgba[i + 3] = 255;
          }
        },
        error);
    return f;
  }();
  return file;
}

// The server's answer for one promotion. Its ids must come back in the display and click reports.
// The video path is pasted in as it is, so it must need no JSON escaping.
std::string promotion(const std::string& video) {
  return R"({"data": {"game_key": "yarn-rush", "game_id": 12, "video_id": 7, "device_id": 345,
             "link": "https://play.google.com/store/apps/details?id=com.quorvel.yarnrush",
             "video": ")" +
         video + R"(", "name": "Yarn Rush"}})";
}

struct Promo : GameScene {
  explicit Promo(const std::string& config) : GameScene(settings(config)) {}
  // Static because it runs before the base scene is constructed. It writes the config file first,
  // so the engine finds it when it starts.
  static kw::EngineSettings settings(const std::string& config) {
    kw::EngineSettings s;
    s.configFile = gametest::writeFile("promo-config.json", config);
    return s;
  }
  Ads* box() { return BaseManager::CROSSPROMO.get(); }
  /// Whether the laid-out box covers any of the screen (what a player sees, not the flag).
  bool boxOnScreen() {
    const kw::UiRect r = box()->button->gameObject().getComponent<kw::RectTransform>()->screenRect();
    const auto screen = engine->screen();
    return r.max.x > 0 && r.max.y > 0 && r.min.x < screen.width && r.min.y < screen.height;
  }
  /// Frames (with a little real time for the network and the decoder) until `done`.
  bool until(const std::function<bool()>& done, int frames = 600) {
    // The condition is tested before each step, so one that already holds costs no frame, and once
    // more after the last. With a condition that is never true, the call simply runs the given
    // number of frames.
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      engine->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
};

// The address ends in "/v" and the game adds the version number, which gives the "/v6/" seen in
// the requests. An empty key stands for a game without an identity.
std::string config(const StubServer& server, const char* key = "knitwalk") {
  return R"({"ServerDevMode": true, "ServerDevUrl": ")" + server.base() + R"(/v", "gameQvId": ")" + key + R"("})";
}

std::string path(const nettest::StubRequest& r) {
  // The head starts with a request line such as "GET /v6/ads/request HTTP/1.1"; the path lies
  // between its first and second space.
  const size_t a = r.head.find(' '), b = r.head.find(' ', a + 1);
  return r.head.substr(a + 1, b - a - 1);
}

std::string bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// A clip of `frames` frames of `width` x `height`, grey levels counting up.
std::string clipOf(const std::string& name, int width, int height, int frames) {
  const std::string f = gametest::tempPath(name).string();
  std::string error;
  kw::writeVideo(
      f, width, height, 10, frames,
      [&](int frame, std::vector<uint8_t>& rgba) {
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : uint8_t(frame * 4);
      },
      error);
  return f;
}

}  // namespace

TEST(CrossPromo, RequestsCarryTheIdentityThenThePromotion) {
  StubServer videos;
  videos.reply(200, bytesOf(clip()));
  StubServer server;
  server.reply(200, promotion(videos.base() + "/v6/ads/video/1.mp4"));
  Promo s(config(server));
  s.load();
  ASSERT_TRUE(s.until([&] { return s.box()->ad.has_value(); }));
  const auto first = server.requests();
  ASSERT_EQ(first.size(), 1u);
  const std::string request = path(first[0]);
  EXPECT_TRUE(request.starts_with("/v6/ads/request?&game_key=knitwalk&")) << request;
  EXPECT_NE(request.find("&device_key="), std::string::npos);
  EXPECT_EQ(request.find("&ads_game_key="), std::string::npos) << request;
  EXPECT_EQ(s.box()->nameGame->text, "Yarn Rush");
  EXPECT_FALSE(s.box()->isShown());
  EXPECT_FALSE(s.boxOnScreen()) << "hidden from the first frame";

  // Shown once the video is ready: one display report with the promotion's identifiers.
  s.box()->Show();
  ASSERT_TRUE(s.until([&] { return s.box()->isShown(); }));
  ASSERT_TRUE(s.until([&] { return server.requests().size() == 2; }));
  const std::string display = path(server.requests()[1]);
  EXPECT_TRUE(display.starts_with("/v6/ads/display?&game_key=knitwalk&")) << display;
  EXPECT_TRUE(display.ends_with("&ads_game_key=yarn-rush&ads_game_id=12&ads_device_id=345&ads_video_id=7")) << display;
  s.frames(1);
  EXPECT_TRUE(s.boxOnScreen());
  ASSERT_NE(s.box()->view->texture, nullptr);
  EXPECT_EQ(s.box()->view->texture->width, 64);

  // A click: one click report, then the store page.
  ASSERT_TRUE(s.box()->button->press());
  EXPECT_EQ(kw::Browser::of(*s.engine)->opened(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.quorvel.yarnrush"});
  ASSERT_TRUE(s.until([&] { return server.requests().size() == 3; }));
  const std::string click = path(server.requests()[2]);
  EXPECT_TRUE(click.starts_with("/v6/ads/click?")) << click;
  EXPECT_TRUE(click.ends_with("&ads_video_id=7")) << click;

  // Hidden, it asks for the next promotion.
  s.box()->Hide();
  EXPECT_FALSE(s.box()->isShown());
  s.frames(1);
  EXPECT_FALSE(s.boxOnScreen());
  ASSERT_TRUE(s.until([&] { return server.requests().size() == 4; }));
  EXPECT_TRUE(path(server.requests()[3]).starts_with("/v6/ads/request?"));
}

// The first answer is a server error. About 4 s later there is still one request, and after 1.5 s
// more the 5 s wait is over and the second has gone out.
TEST(CrossPromo, FailedRequestsRetryEveryFiveSecondsAndNoKeySendsNothing) {
  StubServer server;
  server.reply(500, "down");
  {
    Promo s(config(server));
    s.load();
    ASSERT_TRUE(s.until([&] { return server.requests().size() == 1; }));
    s.until([] { return false; }, 30);  // the failure arrives
    s.engine->runSeconds(4.0);
    EXPECT_EQ(server.requests().size(), 1u);
    // Changed while the game is still waiting, so the retry gets an answer that succeeds as HTTP
    // but holds no promotion.
    server.reply(200, "not json");
    s.engine->runSeconds(1.5);
    ASSERT_TRUE(s.until([&] { return server.requests().size() == 2; }));
    s.until([] { return false; }, 30);
    EXPECT_FALSE(s.box()->ad.has_value()) << "an answer that is no promotion counts as none";
    s.box()->Show();
    s.frames(5);
    EXPECT_FALSE(s.box()->isShown());
  }
  // Counted after the first scene has been destroyed, so its retries cannot add to the number
  // compared below.
  const size_t before = server.requests().size();
  Promo s(config(server, ""));
  s.load();
  s.until([] { return false; }, 60);
  EXPECT_EQ(server.requests().size(), before);
}

TEST(VideoPlayer, DecodesAClipAndPlaysItOnRealTime) {
  GameScene s;
  kw::GameObject* o = s.engine->scene().createObject("Video");
  auto* player = o->addComponent<kw::VideoPlayer>();
  player->url = clip();
  player->isLooping = false;
  player->prepare();
  // No engine frame is stepped here, so preparation has to finish without the game loop. The wait
  // is at least 2 s of real time before it gives up.
  for (int i = 0; i < 2000 && !player->isPrepared() && !player->failed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(player->isPrepared()) << player->error();
  EXPECT_EQ(player->frameCount(), 4);
  EXPECT_NEAR(player->frameRate(), 10.0, 0.01);
  player->play();
  struct Expect {
    double at;  ///< s after play
    // Index of the one bright channel, or -1 for the white frame, where all three are bright. At
    // 0.15 s the second frame is up (0.1 to 0.2 s), so channel 1, green.
    int channel;
  } expected[] = {{0.0, 0}, {0.15, 1}, {0.25, 2}, {0.35, -1}, {1.0, -1}};
  double t = 0.0;
  for (const Expect& e : expected) {
    // The table holds times since play(), so only the difference is run: from 0.15 to 0.25 that is
    // 0.1 s.
    s.engine->runSeconds(e.at - t);
    t = e.at;
    const glm::vec4 p = player->texture()->pixel(32, 24);
    for (int c = 0; c < 3; ++c)
      if (e.channel < 0)
        EXPECT_GT(p[c], 0.8f) << "white at " << e.at;
      else
        EXPECT_EQ(p[c] > 0.5f, c == e.channel) << "channel " << c << " at " << e.at;
  }
  EXPECT_FALSE(player->isPlaying()) << "stops on the last frame without looping";
}

// A promotion's video address is a server's word: a path on the device, or plain http to
// another machine, is never opened, with one line saying so.
TEST(CrossPromo, AVideoAddressThatIsNoHttpsOrLocalDevelopmentAddressIsNeverOpened) {
  for (const std::string& video : {std::string("/etc/passwd"), std::string("/dev/zero"), std::string("clip.mp4"),
                                   std::string("http://example.com/v.mp4"), std::string("file:///etc/passwd")}) {
    StubServer server;
    server.reply(200, promotion(video));
    Promo s(config(server));
    s.load();
    kw::log::clearLines();
    ASSERT_TRUE(s.until([&] { return s.box()->ad.has_value(); })) << video;
    s.box()->Show();
    s.until([&] { return s.box()->videoPlayer->failed(); }, 100);
    EXPECT_FALSE(s.box()->videoPlayer->isPrepared()) << video;
    EXPECT_FALSE(s.box()->isShown()) << video;
    EXPECT_TRUE(kw::log::contains(video)) << video;
  }
}

TEST(VideoPlayer, RefusesOtherProtocolsAndReportsUnreadableSources) {
  GameScene s;
  auto* player = s.engine->scene().createObject("Video")->addComponent<kw::VideoPlayer>();
  for (const char* url : {"pipe:0", "concat:/etc/passwd", "", "/nonexistent/clip.mp4", "ftp://example.com/a.mp4",
                          "http://example.com/a.mp4"}) {
    player->url = url;
    player->prepare();
    for (int i = 0; i < 2000 && !player->failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(player->failed()) << url;
    EXPECT_FALSE(player->error().empty()) << url;
  }
}

// What a source declares is checked before it is decoded: too many pixels a frame, too long,
// too many bytes, each refused with one line naming the source.
TEST(VideoPlayer, ASourceOverABoundIsRefusedBeforeDecoding) {
  GameScene s;
  const std::string big = clipOf("clip-320x240.mp4", 320, 240, 20);
  struct Case {
    const char* bound;
    std::function<void(kw::VideoPlayer&)> set;
    const char* says;
  } cases[] = {
      {"pixels", [](kw::VideoPlayer& p) { p.maxSourcePixels = 160 * 120; }, "pixels"},
      {"seconds", [](kw::VideoPlayer& p) { p.maxSeconds = 1.0f; }, "longer than"},
      {"bytes", [](kw::VideoPlayer& p) { p.maxBytes = 1000; }, "bytes is more than"},
  };
  for (const Case& c : cases) {
    auto* player = s.engine->scene().createObject("Video")->addComponent<kw::VideoPlayer>();
    c.set(*player);
    player->url = big;
    kw::log::clearLines();
    player->prepare();
    for (int i = 0; i < 2000 && !player->failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.frames(1);
    EXPECT_TRUE(player->failed()) << c.bound;
    EXPECT_NE(player->error().find(c.says), std::string::npos) << c.bound << ": " << player->error();
    EXPECT_TRUE(kw::log::contains(big)) << c.bound;
  }
}

// A long clip is decoded a window ahead of the frame on screen, each frame already scaled to
// fit the box: a tall source comes out within both bounds.
TEST(VideoPlayer, DecodesAWindowAheadScaledToFitTheBox) {
  GameScene s;
  auto* player = s.engine->scene().createObject("Video")->addComponent<kw::VideoPlayer>();
  player->url = clipOf("clip-tall.mp4", 96, 512, 60);
  player->maxWidth = 64;
  player->maxHeight = 128;
  player->prepare();
  for (int i = 0; i < 2000 && !player->isPrepared() && !player->failed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(player->isPrepared()) << player->error();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a decoder not held back would run on
  EXPECT_EQ(player->framesAhead(), kw::VideoPlayer::kWindowFrames);
  EXPECT_EQ(player->frameCount(), 0) << "the end of the clip is not reached yet";
  player->play();
  s.engine->runSeconds(2.0);
  EXPECT_EQ(player->texture()->height, 128);
  EXPECT_EQ(player->texture()->width, 24);
  EXPECT_LE(player->framesAhead(), kw::VideoPlayer::kWindowFrames);
  EXPECT_TRUE(player->isPlaying());
}

// A quit while the source is still being opened (a server that never answers) does not
// wait for it: the decoder gives up at once.
TEST(VideoPlayer, AQuitWhileTheSourceIsProbedDoesNotWaitForIt) {
  nettest::HostileServer stalled(nettest::HostileServer::Mode::Stall);
  {
    GameScene s;
    auto* player = s.engine->scene().createObject("Video")->addComponent<kw::VideoPlayer>();
    player->url = stalled.base() + "/v6/ads/video/1.mp4";
    player->openTimeout = 600;  // a hang would hold the suite long past its timeout
    player->prepare();
    for (int i = 0; i < 2000 && stalled.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(player->isPrepared());
  }
  EXPECT_EQ(stalled.requests(), 1);
}
