#pragma once
// Chooses the resolution the 3D is drawn at from the frame times measured, so that a device
// that cannot shade the whole window in a frame draws fewer pixels and scales them up. It
// judges a second of frames at a time by their median (one slow frame moves nothing), moves
// in whole steps and at most once every few seconds, and goes back up only after a few
// seconds all well under the budget; a step up that had to be taken back makes the next try
// wait twice as long.
#include <array>
#include <cstddef>

namespace kw {

struct SceneScaleSettings {
  float minScale = 0.5f;       ///< fraction of the window's resolution never gone under (still reads)
  float maxScale = 1.0f;       ///< fraction never gone over
  float step = 0.125f;         ///< fraction each change moves by
  float targetMs = 15.0f;      ///< ms of work a frame aims under (1/60 s with a margin)
  float riseBelow = 0.7f;      ///< goes up only when the median is under this share of the target
  double judgeSeconds = 1.0;   ///< s of frames judged together
  double holdSeconds = 3.0;    ///< s at least between two changes
  double maxHoldSeconds = 48;  ///< s the wait after failed steps up grows to at most
  /// ms of the display's interval when the times are those between frames it paces; 0: the
  /// times are the frames' work. A paced time says only that the work was over one interval
  /// less, so a drop is sized from that (at least one step) and does not overshoot; and a
  /// step up that misses the pace is taken back at once.
  double paceMs = 0;
};

class SceneScaleController {
 public:
  /// Starts at `start` (clamped to the settings' range).
  explicit SceneScaleController(const SceneScaleSettings& settings = {}, float start = 1.0f);

  /// One frame: `workMs` of work (waits for pacing left out), over `seconds` of clock time.
  /// True when the scale changed.
  bool addFrame(double workMs, double seconds);
  float scale() const { return scale_; }
  const SceneScaleSettings& settings() const { return settings_; }

 private:
  bool judge();
  /// `s` clamped to the range and to a whole number of steps from the top.
  float snap(float s) const;

  SceneScaleSettings settings_;
  float scale_ = 1.0f;
  static constexpr size_t kMaxFrames = 240;  ///< a window of frames beyond this is judged early
  static constexpr size_t kMinFrames = 5;    ///< fewer are not judged: the window runs on
  std::array<float, kMaxFrames> frames_{};
  size_t count_ = 0;
  double windowSeconds_ = 0;  ///< clock time of the frames gathered
  double sinceChange_ = 0;    ///< s since the scale last changed
  double riseHold_ = 0;       ///< s of frames well under the budget before going up
  double calmSeconds_ = 0;    ///< s that every judgement since was well under the budget
  bool lastWasRise_ = false;
};

}  // namespace kw
