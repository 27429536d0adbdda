// The cross-promotion video in the browser: off. Decoding in the page's own thread would
// cost frames, so a player sees the ad's still image; one log line says why.
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/Log.h"
#include "platform/video/VideoPlayer.h"

namespace kw {

struct VideoPlayer::Decode {
  std::string error;
};
struct VideoPlayer::Limits {};

VideoPlayer::VideoPlayer() : texture_(std::make_shared<ImageData>()) {}
VideoPlayer::~VideoPlayer() = default;
void VideoPlayer::cancel() { decode_.reset(); }
void VideoPlayer::onDestroy() { cancel(); }

void VideoPlayer::prepare() {
  if (decode_ && preparedUrl_ == url) return;
  preparedUrl_ = url;
  playing_ = false;
  // Nothing is ever shown: the play position stays at its start.
  playStart_ = 0.0;
  base_ = 0;
  shown_ = -1;
  reported_ = true;
  decode_ = std::make_shared<Decode>();
  decode_->error = "video is off in the browser build";
  static std::once_flag told;
  std::call_once(told, [] { log::info("[Video] video is off in the browser build; ads show their image"); });
}

bool VideoPlayer::isPrepared() const { return false; }
bool VideoPlayer::failed() const { return decode_ != nullptr; }
const std::string& VideoPlayer::error() const {
  static const std::string none;
  return decode_ ? decode_->error : none;
}
double VideoPlayer::frameRate() const { return 0.0; }
int VideoPlayer::frameCount() const { return 0; }
size_t VideoPlayer::framesAhead() const { return 0; }
void VideoPlayer::play() { playing_ = false; }
void VideoPlayer::stop() { playing_ = false; }
void VideoPlayer::advance(int64_t) {}
void VideoPlayer::update() {}

bool writeVideo(const std::string&, int, int, int, int, const std::function<void(int, std::vector<uint8_t>&)>&,
                std::string& error) {
  error = "no video encoder in the browser build";
  return false;
}

}  // namespace kw
