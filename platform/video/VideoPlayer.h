#pragma once
// Plays a short video from a file or an http(s) address into a texture. `prepare` decodes
// it on a worker thread (so a slow or absent server never holds a frame) into frames kept
// in memory, scaled down to `maxWidth`; `play` then shows them on real time, looping.
// Meant for clips of a few seconds: longer ones are cut at `maxFrames`.
#include <memory>
#include <string>

#include "platform/Behaviour.h"
#include "platform/render/Image.h"

namespace kw {

class VideoPlayer : public Behaviour {
 public:
  std::string url;         ///< a file path, or an http or https address
  bool isLooping = true;   ///< start again after the last frame
  int maxWidth = 480;      ///< px; wider videos are scaled down
  int maxFrames = 900;     ///< frames decoded at most
  float openTimeout = 10;  ///< s a network read may stall before the preparation fails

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
  int frameCount() const;

 protected:
  void update() override;
  void onDestroy() override;

 private:
  struct Decode;
  void showFrame(int index);
  void cancel();

  std::shared_ptr<Decode> decode_;
  std::string preparedUrl_;
  std::shared_ptr<ImageData> texture_;
  bool playing_ = false;
  double playStart_ = 0.0;  ///< unscaled time of play()
  int shown_ = -1;
};

/// Writes `frames` pictures of `width` x `height` RGBA (first row at the top) that `draw`
/// fills, at `fps`, as an MPEG-4 video; the container follows the file's extension.
bool writeVideo(const std::string& file, int width, int height, int fps, int frames,
                const std::function<void(int frame, std::vector<uint8_t>& rgba)>& draw, std::string& error);

}  // namespace kw
