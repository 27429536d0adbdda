// The player's content fields, the same for every platform's player.
#include "platform/ComponentRegistry.h"
#include "platform/video/VideoPlayer.h"

namespace kw {

KW_REGISTER_COMPONENT(VideoPlayer) {
  type.field("url", &VideoPlayer::url)
      .field("isLooping", &VideoPlayer::isLooping)
      .field("maxWidth", &VideoPlayer::maxWidth)
      .field("maxFrames", &VideoPlayer::maxFrames)
      .field("maxHeight", &VideoPlayer::maxHeight)
      .field("maxSeconds", &VideoPlayer::maxSeconds)
      .field("allowFiles", &VideoPlayer::allowFiles)
      .field("openTimeout", &VideoPlayer::openTimeout);
}

}  // namespace kw
