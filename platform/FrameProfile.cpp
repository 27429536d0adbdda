/*
 * Records how long each phase, each system and the whole frame took, then sums the samples up as
 * median, p99 and maximum. A frame runs from beginFrame through endPhase, addSystem and addIdle
 * calls to endFrame, which alone moves the ring position on. Idle time is gathered in seconds and
 * taken out of phases and totals, while the rings hold microseconds.
 */
#include "platform/FrameProfile.h"

#include <algorithm>
#include <cstdio>

namespace kw {

FrameProfile::FrameProfile(size_t frames) : capacity_(std::max<size_t>(frames, 1)) {
  // Reserved, not filled: pages are touched as frames are recorded, so starting a profile
  // costs nothing at start-up, and no frame allocates (every ring gets one value a frame).
  for (auto& p : phases_) p.reserve(capacity_);
  totals_.reserve(capacity_);
  idles_.reserve(capacity_);
}

// The slot comes from recorded_, which stays fixed during a frame. With a capacity of 3, frame
// index 4 overwrites slot 4 % 3 = 1, which held frame 1.
void FrameProfile::put(std::vector<float>& ring, float value) const {
  if (ring.size() < capacity_)
    ring.push_back(value);
  else
    ring[recorded_ % capacity_] = value;
}

const char* FrameProfile::phaseName(Phase p) {
  static constexpr const char* names[PhaseCount] = {"fixed steps", "input",  "update",      "callbacks",    "tweens",
                                                    "late update", "render", "destruction", "end of frame", "save"};
  return p >= 0 && p < PhaseCount ? names[p] : "?";
}

void FrameProfile::beginFrame() {
  frameStart_ = phaseStart_ = Clock::now();
  idleFrame_ = idleAtPhaseStart_ = 0;
  std::fill(systemFrame_.begin(), systemFrame_.end(), 0.0f);
}

void FrameProfile::endPhase(Phase p) {
  // One clock reading both ends this phase and starts the next, so no time is lost between them. A
  // 5000 us phase with 0.003 s of idle is stored as 2000.
  const Clock::time_point now = Clock::now();
  const double idleUs = (idleFrame_ - idleAtPhaseStart_) * 1e6;
  put(phases_[p], static_cast<float>(std::chrono::duration<double, std::micro>(now - phaseStart_).count() - idleUs));
  phaseStart_ = now;
  idleAtPhaseStart_ = idleFrame_;
}

void FrameProfile::addSystem(size_t index, double seconds) {
  if (index >= systemFrame_.size()) return;  // named before it is timed
  // Adds up, since a system may be timed several times in a frame; the sum is in microseconds.
  systemFrame_[index] += static_cast<float>(seconds * 1e6);
}

void FrameProfile::endFrame() {
  put(totals_, static_cast<float>(std::chrono::duration<double, std::micro>(Clock::now() - frameStart_).count() -
                                  idleFrame_ * 1e6));
  put(idles_, static_cast<float>(idleFrame_ * 1e6));
  for (size_t i = 0; i < systems_.size(); ++i) put(systems_[i], systemFrame_[i]);
  // Must come last, because put picks its slot from recorded_.
  ++recorded_;
}

void FrameProfile::addIdle(double seconds) { idleFrame_ += std::max(0.0, seconds); }

void FrameProfile::setSystemName(size_t index, std::string name) {
  // The three vectors grow together, as endFrame walks them with one index. Naming an existing
  // index again keeps its samples.
  if (index >= systemNames_.size()) {
    systemNames_.resize(index + 1);
    systems_.resize(index + 1);
    for (auto& ring : systems_) ring.reserve(capacity_);
    systemFrame_.resize(index + 1, 0.0f);
  }
  systemNames_[index] = std::move(name);
}

FrameProfile::Stats FrameProfile::stats(const std::vector<float>& ring) const {
  // A system added after profiling started has fewer frames than the others.
  const size_t n = ring.size();
  if (n == 0) return {};
  // Sorts a copy, so the ring keeps its slot order. The scratch buffer is shared by all readers,
  // so concurrent calls on one profile would clash.
  sortScratch_.assign(ring.begin(), ring.end());
  std::sort(sortScratch_.begin(), sortScratch_.end());
  // Nearest rank, without interpolation: for n = 4 the median is index 0.5 * 3 + 0.5 = 2, the
  // upper of the two middle samples.
  auto at = [&](double q) { return sortScratch_[std::min(n - 1, static_cast<size_t>(q * (n - 1) + 0.5))]; };
  return {at(0.5), at(0.99), sortScratch_.back()};
}

FrameProfile::Stats FrameProfile::phase(Phase p) const { return stats(phases_[p]); }
FrameProfile::Stats FrameProfile::total() const { return stats(totals_); }
FrameProfile::Stats FrameProfile::idle() const { return stats(idles_); }
FrameProfile::Stats FrameProfile::system(size_t i) const { return stats(systems_[i]); }

std::string FrameProfile::report() const {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "frame profile over %zu frames (us)\n%-28s %10s %10s %10s\n", frames(), "phase",
                "median", "p99", "max");
  out += line;
  auto row = [&](const std::string& name, const Stats& s) {
    std::snprintf(line, sizeof line, "%-28s %10.1f %10.1f %10.1f\n", name.c_str(), s.medianUs, s.p99Us, s.maxUs);
    out += line;
  };
  for (int p = 0; p < PhaseCount; ++p) row(phaseName(static_cast<Phase>(p)), phase(static_cast<Phase>(p)));
  row("whole frame (work)", total());
  row("paced wait (not work)", idle());
  for (size_t i = 0; i < systemCount(); ++i) row("  system " + systemName(i), system(i));
  return out;
}

}  // namespace kw
