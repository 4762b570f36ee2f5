/*
 * Builds small physics worlds, pushes bodies or lets them fall, and compares their velocities and
 * positions with values worked out by hand. Each test makes its own world and reaches its bodies
 * through the ids that world returned, so no state passes between tests. Tests that measure a push
 * use a world without gravity, so that nothing else adds speed. Explosions given as impulses are
 * read back at once, while the other pushes are followed by a Step before the result is read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

// A ramp sloping down towards +z under a ball that may only keep its z.
TEST(Body, ZFrozenUntilConstraintsAreFreed) {
  World w = MakeWorld();
  BodyId ramp = w.CreateBody(
      {.type = BodyType::Static, .rotation = glm::angleAxis(0.3f, glm::vec3(1, 0, 0))});
  w.AddCollider(ramp, ColliderDef::Box({5, 0.25f, 5}));
  BodyId ball = AddBall(w, {0, 2, 0}, 0.5f, 13, kFreezePositionZ);
  for (int i = 0; i < 100; ++i) {
    w.Step(kDt);
    // Compared exactly: the tilted surface pushes the ball towards +z in each step of contact, and
    // even a tiny remainder would add up to a drift.
    ASSERT_EQ(w.GetPosition(ball).z, 0.0f) << "step " << i;
    ASSERT_EQ(w.GetLinearVelocity(ball).z, 0.0f);
  }
  w.FreeConstraints(ball);
  // By now the ball has had time to land. It has to touch the ramp here, because gravity alone
  // gives it no speed along z.
  w.Step(kDt);
  EXPECT_GT(w.GetLinearVelocity(ball).z, 0.0f);
  for (int i = 0; i < 30; ++i) w.Step(kDt);
  EXPECT_GT(w.GetPosition(ball).z, 0.5f);
}

TEST(Body, ForceModesChangeVelocityAsDocumented) {
  struct Case {
    ForceMode mode;
    float mass;
    float expected;  // speed after one step of 0.02 s for a push of 10
  };
  // With mass 2 and a push of 10 the four speeds all differ: 0.1, 0.2, 5 and 10. Mixing up two
  // modes, or forgetting the mass or the step length, therefore fails at least one case.
  const Case cases[] = {
      {ForceMode::Force, 2.0f, 10.0f / 2.0f * kDt},
      {ForceMode::Acceleration, 2.0f, 10.0f * kDt},
      {ForceMode::Impulse, 2.0f, 10.0f / 2.0f},
      {ForceMode::VelocityChange, 2.0f, 10.0f},
  };
  for (const Case& c : cases) {
    World w = MakeWorld({0, 0, 0});
    BodyId b = w.CreateBody({.mass = c.mass});
    w.AddForce(b, {10, 0, 0}, c.mode);
    w.Step(kDt);
    EXPECT_NEAR(w.GetLinearVelocity(b).x, c.expected, 1e-5f) << int(c.mode);
    // Forces last one step only.
    w.Step(kDt);
    EXPECT_NEAR(w.GetLinearVelocity(b).x, c.expected, 1e-5f) << int(c.mode);
  }
}

TEST(Body, WithoutColliderFallsAndSpins) {
  World w = MakeWorld();
  BodyId b = w.CreateBody({.angularVelocity = {0, 0, 3}});
  for (int i = 0; i < 50; ++i) w.Step(kDt);
  // 50 steps of 0.02 s make 1 s, so the speed equals the default gravity of 19.62.
  EXPECT_NEAR(w.GetLinearVelocity(b).y, -19.62f, 1e-3f);
  // About 3 rad is still less than half a turn, so the angle read from the rotation is the angle
  // really turned.
  float angle = glm::angle(w.GetRotation(b));
  EXPECT_GT(angle, 2.0f);  // about 3 rad/s for 1 s, slowed a little by damping
}

TEST(Body, KinematicAndDisabledBodiesIgnoreForces) {
  World w = MakeWorld({0, 0, 0});
  BodyId k = w.CreateBody({.type = BodyType::Kinematic});
  BodyId d = w.CreateBody({});
  w.SetEnabled(d, false);
  // VelocityChange does not depend on mass, so a speed of zero means the push was ignored and not
  // just divided by a large mass.
  w.AddForce(k, {0, 100, 0}, ForceMode::VelocityChange);
  w.AddForce(d, {0, 100, 0}, ForceMode::VelocityChange);
  w.AddExplosionForce(k, 100, {0, -1, 0}, 10);
  w.Step(kDt);
  EXPECT_EQ(w.GetLinearVelocity(k), glm::vec3(0));
  EXPECT_EQ(w.GetLinearVelocity(d), glm::vec3(0));
}

TEST(Explosion, FallsOffWithDistanceAndStopsAtItsRadius) {
  // Balls along +x from an explosion of radius 10 at the origin.
  const float distances[] = {1.0f, 3.0f, 6.0f, 9.0f, 10.6f, 15.0f};
  World w = MakeWorld({0, 0, 0});
  std::vector<BodyId> balls;
  // The centre is placed one radius beyond d, so the nearest point of the ball is at distance d,
  // which is what the falloff uses.
  for (float d : distances) balls.push_back(AddBall(w, {d + 0.5f, 0, 0}, 0.5f));
  for (BodyId b : balls) w.AddExplosionForce(b, 100.0f, {0, 0, 0}, 10.0f, 0.0f, ForceMode::Impulse);
  for (size_t i = 0; i < balls.size(); ++i) {
    float d = distances[i];
    glm::vec3 v = w.GetLinearVelocity(balls[i]);
    // For example, d = 3 gives 100 * (1 - 0.3) = 70. The ball at 10.6 lies just past the radius
    // and must get nothing.
    float expected = d > 10.0f ? 0.0f : 100.0f * (1.0f - d / 10.0f);
    EXPECT_NEAR(v.x, expected, 1e-3f) << "distance " << d;
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // Applied at the nearest point, which lies on the line to the centre: no spin.
    EXPECT_NEAR(glm::length(w.GetAngularVelocity(balls[i])), 0.0f, 1e-4f);
  }
}

TEST(Explosion, UpwardsModifierLiftsAndOffCentrePushSpins) {
  World w = MakeWorld({0, 0, 0});
  // A long box to the side of the explosion, its near end closest.
  BodyId plank = w.CreateBody({.position = {3, 0, 0}});
  w.AddCollider(plank, ColliderDef::Box({2, 0.1f, 0.1f}));
  // The plank reaches from x = 1 to x = 5. Its nearest point is at the x = 1 end, away from the
  // centre of mass at x = 3, so the push also turns it.
  w.AddExplosionForce(plank, 50.0f, {0, 0, 2}, 10.0f, 2.0f);
  w.Step(kDt);
  glm::vec3 v = w.GetLinearVelocity(plank);
  EXPECT_GT(v.x, 0.0f);
  EXPECT_GT(v.y, 0.0f);  // pushed from a point 2 below the centre
  EXPECT_LT(v.z, 0.0f);
  EXPECT_GT(glm::length(w.GetAngularVelocity(plank)), 0.1f);
}

TEST(Explosion, CentreInsideTheColliderPushesAtTheCentreOfMass) {
  World w = MakeWorld({0, 0, 0});
  BodyId ball = AddBall(w, {0, 0, 0}, 0.5f);
  w.AddExplosionForce(ball, 10.0f, {0.2f, 0, 0}, 10.0f, 0.0f, ForceMode::Impulse);
  glm::vec3 v = w.GetLinearVelocity(ball);
  // There is no nearest surface point to push from, so the distance is the 0.2 to the centre of
  // mass: 0.2 / 10 takes off 0.02, leaving 9.8 towards -x.
  EXPECT_NEAR(v.x, -10.0f * (1.0f - 0.02f), 1e-3f);
  EXPECT_NEAR(glm::length(w.GetAngularVelocity(ball)), 0.0f, 1e-5f);
}

TEST(World, GravityChangeMovesRestingBodiesAtOnce) {
  World w = MakeWorld();
  AddStaticBox(w, {0, -0.5f, 0}, {20, 0.5f, 20});
  std::vector<BodyId> balls;
  for (int i = 0; i < 10; ++i) balls.push_back(AddBall(w, {float(i) * 1.5f - 7.0f, 0.5f, 0}));
  for (int i = 0; i < 100; ++i) w.Step(kDt);
  for (BodyId b : balls) ASSERT_LT(glm::length(w.GetLinearVelocity(b)), 1e-3f);

  // Resting balls must react without being touched. One step at 5 adds at most 0.1 along x, and
  // friction with the floor takes some of it, hence the low limit of 0.01.
  w.SetGravity({5.0f, -19.62f, 0.0f});
  w.Step(kDt);
  for (BodyId b : balls) EXPECT_GT(w.GetLinearVelocity(b).x, 0.01f);
  // Upward gravity lifts the balls off the floor: one step gives 10 * 0.02 = 0.2.
  w.SetGravity({0.0f, 10.0f, 0.0f});
  w.Step(kDt);
  for (BodyId b : balls) EXPECT_GT(w.GetLinearVelocity(b).y, 0.1f);
}

}  // namespace
}  // namespace md::physics
