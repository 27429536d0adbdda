#pragma once
// Plays a short video from a file or an http(s) address into a texture. `prepare` starts a
// worker thread (so a slow or absent server never holds a frame) that checks what the
// source declares against the bounds below, then decodes a few frames ahead of the one on
// screen, each scaled down to fit `maxWidth` x `maxHeight` as it is decoded; `play` shows
// them on real time, looping. A source over a bound is refused with one error line.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Behaviour.h"
#include "platform/render/Image.h"

namespace kw {

class VideoPlayer : public Behaviour {
 public:
  std::string url;                            ///< a file path, or an http or https address
  bool isLooping = true;                      ///< start again after the last frame
  int maxWidth = 480;                         ///< px; wider videos are scaled down
  int maxHeight = 480;                        ///< px; taller videos are scaled down
  int maxFrames = 900;                        ///< frames of one pass at most; the rest is cut
  int64_t maxSourcePixels = 1920 * 1080;      ///< px of a source frame; larger ones are refused
  float maxSeconds = 60;                      ///< s the source may declare; longer ones are refused
  int64_t maxBytes = 64 * 1024 * 1024;        ///< bytes of the source, where known; more is refused
  float openTimeout = 10;                     ///< s a read may stall before the decoding gives up
  bool allowFiles = true;                     ///< false: only web addresses (one from outside)
  static constexpr size_t kWindowFrames = 8;  ///< frames decoded ahead of the one on screen

  VideoPlayer();
  ~VideoPlayer() override;

  /// Starts decoding `url` (again, when it changed since the last call).
  void prepare();
  bool isPrepared() const;
  /// The preparation ended without a frame (bad address, unreadable or no video stream).
  bool failed() const;
  const std::string& error() const;
  void play();
  void stop();
  bool isPlaying() const { return playing_; }
  /// The frame on screen; one picture updated in place (its version bumps per frame).
  std::shared_ptr<ImageData> texture() const { return texture_; }
  /// Frames per second of the prepared video (0 before).
  double frameRate() const;
  /// Frames of one pass once the decoder reached the clip's end, 0 before.
  int frameCount() const;
  /// Frames decoded and waiting to be shown (at most kWindowFrames).
  size_t framesAhead() const;

 protected:
  void update() override;
  void onDestroy() override;

 private:
  struct Decode;
  struct Limits;
  void advance(int64_t index);
  void cancel();

  std::shared_ptr<Decode> decode_;
  std::string preparedUrl_;
  std::shared_ptr<ImageData> texture_;
  bool playing_ = false;
  double playStart_ = 0.0;  ///< unscaled time of play()
  int64_t base_ = 0;        ///< the frame play() started from
  int64_t shown_ = -1;      ///< index of the frame on screen, -1 before the first
  bool reported_ = false;   ///< the preparation's failure was logged
};

/// Writes `frames` pictures of `width` x `height` RGBA (first row at the top) that `draw`
/// fills, at `fps`, as an MPEG-4 video; the container follows the file's extension.
bool writeVideo(const std::string& file, int width, int height, int fps, int frames,
                const std::function<void(int frame, std::vector<uint8_t>& rgba)>& draw, std::string& error);

}  // namespace kw
