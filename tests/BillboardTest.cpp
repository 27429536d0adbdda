// Where a billboard's quad is drawn: a mark lifted toward the eye sits on a ball's near side
// from every side, shrinks its lift with the ball, and never passes the eye.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/render/Billboard.h"

TEST(Billboard, DrawnTowardTheEyeByItsLiftTimesTheObjectsScaleAtMostHalfWay) {
  kw::log::setConsole(false);
  kw::Engine engine;
  kw::GameObject* ball = engine.scene().createObject("Ball");
  ball->transform().setPosition({1, 2, 3});
  auto* mark = ball->addComponent<kw::Billboard>();
  const glm::vec3 at(1, 2, 3);
  struct Case {
    const char* name;
    float towardEye, scale;
    glm::vec3 eye, want;
  };
  const Case cases[] = {
      {"no lift", 0.0f, 1.0f, {1, 2, -7}, at},
      {"from the front", 0.5f, 1.0f, {1, 2, -7}, {1, 2, 2.5f}},
      {"from above", 0.5f, 1.0f, {1, 12, 3}, {1, 2.5f, 3}},
      {"from the side, half scale", 0.5f, 0.5f, {11, 2, 3}, {1.25f, 2, 3}},
      {"eye nearer than the lift", 4.0f, 1.0f, {1, 2, 1}, {1, 2, 2}},
      {"eye at the mark", 0.5f, 1.0f, at, at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark->towardEye = c.towardEye;
    ball->transform().setLocalScale(glm::vec3(c.scale));
    const glm::vec3 got = mark->drawnCenter(c.eye);
    EXPECT_NEAR(glm::distance(got, c.want), 0.0f, 1e-4f) << got.x << " " << got.y << " " << got.z;
  }
}
