#pragma once
// Frame time as scripts read it. Scaled values follow the global time scale (0 freezes
// them); unscaled values follow the clock. Inside a fixed step, deltaTime is the step.
#include <cstdint>

namespace kw {

struct Time {
  float deltaTime = 0.0f;                ///< s, scaled; the fixed step inside fixed updates
  float unscaledDeltaTime = 0.0f;        ///< s
  double time = 0.0;                     ///< s of scaled time since start
  double unscaledTime = 0.0;             ///< s of real (or simulated real) time since start
  double fixedTime = 0.0;                ///< s of scaled time simulated by fixed steps
  float fixedDeltaTime = 0.02f;          ///< s per fixed step
  float timeScale = 1.0f;                ///< global; 0 freezes scaled time, fixed steps, tweens
  float maximumDeltaTime = 1.0f / 3.0f;  ///< s; longer frames are clamped (no spiral)
  uint64_t frameCount = 0;               ///< frames completed
  bool inFixedStep = false;
  bool inFrame = false;  ///< between the start and the end of Engine::frame
};

}  // namespace kw
