// Makes the short promotion video the reference server hands out for cross-promotion: a
// ball of yarn bouncing over a striped backdrop, four seconds at 15 frames per second.
//   make_promo_video [file.mp4 [frames]]   (default promo.mp4, 60 frames; fewer make a
//   small file, such as the video fuzz target's seed)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/VideoPlayer.h"

namespace {

constexpr int kWidth = 270, kHeight = 480, kFps = 15;
int g_frames = 60;

void draw(int frame, std::vector<uint8_t>& rgba) {
  const double t = double(frame) / kFps;
  const double bounce = std::fabs(std::sin(t * 3.14159 * 1.5));
  const double cx = kWidth * (0.2 + 0.6 * (frame % g_frames) / double(g_frames));
  const double cy = kHeight * (0.75 - 0.45 * bounce);
  const double r = 48.0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
      // Diagonal stripes that drift, in two warm tones.
      const bool stripe = ((x + y + frame * 3) / 30) % 2 == 0;
      p[0] = stripe ? 250 : 236;
      p[1] = stripe ? 214 : 190;
      p[2] = stripe ? 165 : 140;
      p[3] = 255;
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d < r) {
        // The yarn's windings: rings around a centre that turns with the ball.
        const double a = std::atan2(dy, dx) + t * 4.0;
        const bool thread = std::fmod(d * 0.35 + std::sin(a * 2.0) * 2.0, 3.0) < 1.4;
        p[0] = thread ? 226 : 190;
        p[1] = thread ? 90 : 60;
        p[2] = thread ? 122 : 96;
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : "promo.mp4";
  if (argc > 2) g_frames = std::max(1, std::atoi(argv[2]));
  std::string error;
  if (!kw::writeVideo(file, kWidth, kHeight, kFps, g_frames, draw, error)) {
    std::fprintf(stderr, "make_promo_video: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", file.c_str());
  return 0;
}
