#include "platform/render/SceneScale.h"

#include <algorithm>
#include <cmath>

namespace kw {

SceneScaleController::SceneScaleController(const SceneScaleSettings& settings, float start) : settings_(settings) {
  settings_.minScale = std::clamp(settings_.minScale, 0.1f, 1.0f);
  settings_.maxScale = std::clamp(settings_.maxScale, settings_.minScale, 1.0f);
  settings_.step = std::max(settings_.step, 0.01f);
  scale_ = snap(start);
  riseHold_ = settings_.holdSeconds;
  sinceChange_ = settings_.holdSeconds;  // the first judgement may act at once
}

float SceneScaleController::snap(float s) const {
  // Steps are counted down from the top, so every scale it takes is one of a few.
  const float top = settings_.maxScale;
  const float steps = std::round((top - std::clamp(s, settings_.minScale, top)) / settings_.step);
  return std::clamp(top - steps * settings_.step, settings_.minScale, top);
}

bool SceneScaleController::addFrame(double workMs, double seconds) {
  if (!(workMs >= 0) || !(seconds >= 0)) return false;  // NaN or negative: not a frame
  frames_[count_++] = static_cast<float>(workMs);
  windowSeconds_ += seconds;
  sinceChange_ += seconds;
  // A slow device's second holds only a few frames: the window then runs on until it has
  // enough for a median that one stall does not decide.
  if ((windowSeconds_ < settings_.judgeSeconds || count_ < kMinFrames) && count_ < kMaxFrames) return false;
  const bool changed = judge();
  count_ = 0;
  windowSeconds_ = 0;
  return changed;
}

bool SceneScaleController::judge() {
  float* mid = frames_.data() + count_ / 2;
  std::nth_element(frames_.data(), mid, frames_.data() + count_);
  const double median = *mid;
  const double target = settings_.targetMs;
  // Up only after every judgement for a while was well under the budget: one quiet second
  // in a noisy run is not room to spare.
  calmSeconds_ = median < target * settings_.riseBelow ? calmSeconds_ + windowSeconds_ : 0.0;
  // Paced frames that miss the pace after a step up skip whole intervals, which shows: that
  // step is taken back at the first judgement, not after the hold.
  const bool takeBack = settings_.paceMs > 0 && lastWasRise_ && median > target;
  if (sinceChange_ < settings_.holdSeconds && !takeBack) return false;
  float next = scale_;
  if (median > target && scale_ > settings_.minScale) {
    // Far over the budget goes down several steps at once: the shading cost follows the
    // pixels, the square of the scale.
    const double cost = settings_.paceMs > 0 ? std::max(median - settings_.paceMs, 1e-3) : median;
    const float wanted = scale_ * static_cast<float>(std::sqrt(std::min(target / cost, 1.0)));
    const float top = settings_.maxScale;
    const float below = top - std::ceil((top - wanted) / settings_.step - 1e-3f) * settings_.step;
    next = std::max(std::min(below, scale_ - settings_.step), settings_.minScale);
    // A step up taken back: the next try waits twice as long.
    riseHold_ = lastWasRise_ ? std::min(riseHold_ * 2.0, settings_.maxHoldSeconds) : settings_.holdSeconds;
    lastWasRise_ = false;
  } else if (calmSeconds_ >= riseHold_ && scale_ < settings_.maxScale) {
    next = std::min(scale_ + settings_.step, settings_.maxScale);
    lastWasRise_ = true;
  } else if (lastWasRise_ && sinceChange_ >= riseHold_ + settings_.holdSeconds) {
    lastWasRise_ = false;  // the step up held: later drops are the load's, not the step's
    riseHold_ = settings_.holdSeconds;
  }
  next = snap(next);
  if (next == scale_) return false;
  scale_ = next;
  sinceChange_ = 0;
  calmSeconds_ = 0;
  return true;
}

}  // namespace kw
