#include <gtest/gtest.h>

#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

// A bar that slides along a channel and jumps back to its start (a looping
// tween restarting) must not sweep the balls it jumps across at the speed of
// the jump: only a move it could make in one step pushes.
TEST(Kinematic, AJumpPlacesTheBodyAndOnlyAMovePushes) {
  struct Case {
    const char* name;
    float from, to;  // the bar's x before and after one step
    bool pushes;     // the ball in its way is pushed along
  };
  const Case cases[] = {
      {"slide", 1.2f, 0.4f, true},  // 40 units/s: a fast bar's own motion
      {"jump back", 11.0f, -11.0f, false},
      {"jump a short way", 4.0f, -4.0f, false},
      {"jump onto the ball", 11.0f, 0.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = MakeWorld();
    AddStaticBox(w, {0, -0.25f, 0}, {20, 0.25f, 2});
    BodyId ball = AddBall(w, {0, 0.5f, 0}, 0.5f, 13, kFreezePositionZ);
    BodyId bar = w.CreateBody({.type = BodyType::Kinematic, .position = {c.from, 0.6f, 0}});
    w.AddCollider(bar, ColliderDef::Box({0.25f, 0.5f, 1}));
    for (int i = 0; i < 30; ++i) w.Step(kDt);  // the ball settles on the floor
    w.MoveKinematic(bar, {c.to, 0.6f, 0}, kIdentity);
    w.Step(kDt);
    EXPECT_FLOAT_EQ(w.GetPosition(bar).x, c.to);
    const glm::vec3 v = w.GetLinearVelocity(ball);
    if (c.pushes) {
      EXPECT_LT(v.x, -10.0f);
    } else {
      EXPECT_LT(glm::length(v), 5.0f);
    }
    // Where the bar lands, what it overlaps is eased out, not thrown.
    float fastest = 0;
    for (int i = 0; i < 100; ++i) {
      w.Step(kDt);
      fastest = std::max(fastest, glm::length(w.GetLinearVelocity(ball)));
    }
    if (!c.pushes) {
      EXPECT_LT(fastest, 5.0f);
      EXPECT_LT(std::abs(w.GetPosition(ball).x), 1.0f);  // stays where it was, or beside the bar
    }
  }
}

}  // namespace
}  // namespace md::physics
