/*
 * Checks that an engine with default settings steps and counts frames.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"

TEST(Smoke, EngineRuns) {
  kw::Engine e;
  e.runFrames(3);
  EXPECT_EQ(e.time().frameCount, 3u);
}
