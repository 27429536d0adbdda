// Video file bytes as the promotion video: the header checks before decoding (size, length,
// frame size), then the decoding of a window of frames, scaled to the box.
#include <chrono>
#include <thread>

#include "FuzzSupport.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/video/VideoPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  const auto file = fuzz::scratch() / "video.mp4";
  fuzz::writeFile(file, fuzz::text(data, size));
  kw::EngineSettings settings;
  kw::Engine engine(settings);
  auto* player = engine.scene().createObject("Video")->addComponent<kw::VideoPlayer>();
  player->url = file.string();
  player->maxSourcePixels = 640 * 480;
  player->maxSeconds = 5;
  player->maxBytes = 1 << 20;
  player->openTimeout = 2;
  player->prepare();
  for (int i = 0; i < 2000 && !player->isPrepared() && !player->failed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (player->isPrepared()) {
    player->play();
    engine.runFrames(3);
    const auto& t = *player->texture();
    fuzz::check(t.width <= player->maxWidth && t.height <= player->maxHeight, "frames fit the box");
    fuzz::check(player->framesAhead() <= kw::VideoPlayer::kWindowFrames, "a window of frames ahead");
  }
  return 0;
}
