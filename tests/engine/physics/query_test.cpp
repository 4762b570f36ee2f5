#include <gtest/gtest.h>

#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

constexpr uint32_t kBallMask = 1u << 13;

TEST(Query, OverlapBoxCountsBallsOnTheMaskAndIgnoresOtherLayers) {
  World w = MakeWorld({0, 0, 0});
  std::vector<ColliderId> inside;
  for (int i = 0; i < 5; ++i) inside.push_back(SphereOf(w, AddBall(w, {float(i) - 2.0f, 0, 0})));
  AddBall(w, {0, 2, 0}, 0.5f, 10);                   // merge layer, inside the box
  AddBall(w, {20, 0, 0});                            // ball layer, outside
  AddStaticBox(w, {0, -1, 0}, {5, 0.2f, 5}, false);  // layer 0, inside
  AddStaticBox(w, {0, 1, 0}, {1, 1, 1}, true, 13);   // a trigger on the ball layer

  std::vector<ColliderId> found;
  const glm::vec3 half(3, 3, 3);
  w.OverlapBox({0, 0, 0}, half, kIdentity, kBallMask, &found, false);
  // Comparing vectors also checks order: hits must come back in the order the balls were added.
  EXPECT_EQ(found, inside);
  EXPECT_EQ(w.CountOverlapBox({0, 0, 0}, half, kIdentity, kBallMask), 6);  // with the trigger
  EXPECT_EQ(w.CountOverlapBox({0, 0, 0}, half, kIdentity, 1u << 10), 1);
  // Five balls, the merge ball, the floor and the trigger make 8; the ball at x = 20 is out.
  EXPECT_EQ(w.CountOverlapBox({0, 0, 0}, half, kIdentity, 0xffffffffu), 8);
  EXPECT_EQ(w.CountOverlapSphere({-2, 0, 0}, 0.6f, kBallMask), 2);  // touches the neighbour
  // Above the merge ball: only a box turned 45 degrees about z reaches down to it.
  const glm::quat turned = glm::angleAxis(0.785398f, glm::vec3(0, 0, 1));
  // Upright, the box ends at y = 2.7, above the ball's top at 2.5; turned, its corner edge reaches
  // 3.7 - 1.414 = 2.29.
  EXPECT_EQ(w.CountOverlapBox({0, 3.7f, 0}, {1, 1, 1}, kIdentity, 1u << 10), 0);
  EXPECT_EQ(w.CountOverlapBox({0, 3.7f, 0}, {1, 1, 1}, turned, 1u << 10), 1);
}

TEST(Query, SeesBodiesMovedSinceTheLastStep) {
  World w = MakeWorld({0, 0, 0});
  BodyId b = AddBall(w, {0, 0, 0});
  w.Step(kDt);
  w.SetPose(b, {10, 0, 0}, kIdentity);
  EXPECT_EQ(w.CountOverlapSphere({10, 0, 0}, 1, kBallMask), 1);
  EXPECT_EQ(w.CountOverlapSphere({0, 0, 0}, 1, kBallMask), 0);
  w.SetEnabled(b, false);
  EXPECT_EQ(w.CountOverlapSphere({10, 0, 0}, 1, kBallMask), 0);
}

TEST(Query, CollisionMatrixLetsLayersPassThrough) {
  World w = MakeWorld();
  AddStaticBox(w, {0, -0.25f, 0}, {5, 0.25f, 5}, false, 5);
  BodyId through = AddBall(w, {-2, 2, 0}, 0.5f, 10);
  BodyId held = AddBall(w, {2, 2, 0}, 0.5f, 13);
  w.SetLayerCollision(10, 5, false);
  for (int i = 0; i < 60; ++i) w.Step(kDt);
  EXPECT_LT(w.GetPosition(through).y, -2.0f);
  EXPECT_NEAR(w.GetPosition(held).y, 0.5f, 0.02f);
}

// Many hits (past the few sorted by comparison), some destroyed and their
// slots taken again, come out in ascending slot order, each once.
TEST(Query, ManyHitsComeInSlotOrder) {
  World w = MakeWorld({0, 0, 0});
  std::vector<BodyId> balls;
  for (int i = 0; i < 300; ++i)
    balls.push_back(AddBall(w, {float(i % 20) * 1.1f, float(i / 20) * 1.1f, 0.0f}));
  for (int i = 0; i < 300; i += 7) w.DestroyBody(balls[size_t(i)]);
  for (int i = 0; i < 20; ++i) AddBall(w, {float(i) * 1.1f, 30.0f, 0.0f});
  std::vector<ColliderId> found;
  const int n = w.OverlapBox({10, 10, 0}, {40, 40, 2}, kIdentity, kBallMask, &found);
  EXPECT_EQ(n, 300 - 43 + 20);
  ASSERT_EQ(found.size(), size_t(n));
  for (size_t k = 1; k < found.size(); ++k) EXPECT_LT(SlotOf(found[k - 1]), SlotOf(found[k]));
}

}  // namespace
}  // namespace md::physics
