/*
 * Runs ball scenes on the physics world to check two things: that positions come out bit for bit
 * the same at each lane width, and that settled balls fall asleep, wake when the world changes and
 * stay awake when sleeping is off. The lane test hashes the final positions of fresh runs and
 * compares them with the four-lane run. The sleep tests let a scene settle first and assert that
 * it sleeps, because the checks after that mean nothing while balls are still moving.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bench/scenes.h"
#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

// Every ball's position, hashed bit for bit (FNV-1a).
uint64_t PositionHash(const std::vector<glm::vec3>& positions) {
  uint64_t h = 1469598103934665603ull;
  for (const glm::vec3& p : positions) {
    // The raw bytes are hashed rather than the float values, so even 0.0 and -0.0 count as
    // different. A vec3 is three floats without padding, so no undefined bytes enter the hash.
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
  return h;
}

// A pour (moving, colliding, falling asleep at the bottom) and a column: the
// runs whose every position must not depend on how the step is carried out.
struct HashRun {
  const char* name;
  scenes::Scene scene;
  int steps;
};
std::vector<HashRun> HashRuns() {
  return {{"pour", scenes::Pour(450), 200}, {"column", scenes::Column(400), 80}};
}
// Builds a new scene for each call, so nothing of one run, such as sleep state or contacts,
// carries over into the run it is compared with.
uint64_t HashAfter(const HashRun& run, const WorldDef& def) {
  scenes::OurScene s(run.scene, def);
  for (int i = 0; i < run.steps; ++i) s.Step();
  return PositionHash(s.Positions());
}

TEST(Lanes, SixteenEightAndFourWideGiveTheSamePositionsBitForBit) {
  if (!WideLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  for (const HashRun& c : HashRuns()) {
    SCOPED_TRACE(c.name);
    WorldDef def;
    def.lanes = 4;
    const uint64_t four = HashAfter(c, def);
    for (int lanes : {8, 16}) {
      // A processor with AVX2 may still lack 16 lanes; that width is then left out while 8 is
      // still compared with 4.
      if (lanes > LanesAvailable()) continue;
      def.lanes = lanes;
      EXPECT_EQ(HashAfter(c, def), four) << lanes << " lanes";
    }
  }
}

// A settled cup of balls under a goal trigger.
struct SleepingCup {
  // Must stay declared before s: members are initialised in declaration order, and s is built from
  // this scene.
  scenes::Scene scene = scenes::Pile(200);
  scenes::OurScene s{scene};
  SleepingCup() {
    for (int i = 0; i < 600; ++i) s.Step();
  }
  int Sleeping() const {
    int n = 0;
    for (BodyId b : s.balls) n += s.world.IsSleeping(b) ? 1 : 0;
    return n;
  }
};

TEST(Sleep, ASettledCupSleepsAndItsTriggerStillSeesEveryBall) {
  SleepingCup cup;
  ASSERT_EQ(cup.Sleeping(), 200);
  const std::vector<glm::vec3> before = cup.s.Positions();
  for (int i = 0; i < 20; ++i) {
    cup.s.Step();
    int stays = 0;
    // Sleeping balls must still be reported on each step. Only Stay events of the goal are
    // counted, so 200 balls give exactly 200.
    for (const TriggerEvent& e : cup.s.world.TriggerEvents())
      if (e.trigger == cup.s.goal && e.phase == TriggerPhase::Stay) ++stays;
    ASSERT_EQ(stays, 200) << "step " << i;
  }
  // Equal hashes mean that no ball drifted by even one bit during the 20 steps.
  EXPECT_EQ(PositionHash(cup.s.Positions()), PositionHash(before));
  EXPECT_EQ(cup.s.world.Stats().sphereContacts, 0u);
}

// What wakes a sleeping cup: each case changes the world once and expects the
// balls to move.
TEST(Sleep, APushAForceOrAChangeWakesTheBalls) {
  struct Case {
    const char* name;
    std::function<void(World&, SleepingCup&)> change;
    float moves = 0.2f;  // at least this far, for some ball
  };
  const Case cases[] = {
      {"gravity turns sideways",
       [](World& w, SleepingCup&) {
         w.SetGravity({15.0f, -19.62f, 0.0f});
       }},
      {"explosion under the pile",
       [](World& w, SleepingCup& c) {
         for (BodyId b : c.s.balls)
           w.AddExplosionForce(b, 800.0f, {0, 0, 0}, 8.0f, 0.0f, ForceMode::Impulse);
       }},
      {"one ball grows",
       [](World& w, SleepingCup& c) { w.SetRadius(SphereOf(w, c.s.balls[0]), 0.9f); }},
      {"a velocity on the top ball",
       [](World& w, SleepingCup& c) {
         w.SetLinearVelocity(c.s.balls.back(), {0, 12.0f, 0});
       }},
      {"a ball falls onto the pile",
       [](World& w, SleepingCup&) {
         // This ball goes into the world but not into the cup's list, so Sleeping() does not count
         // it. The pile is hit by one ball only, hence the smaller distance asked for below.
         w.SetLinearVelocity(AddBall(w, {0.3f, 12.0f, 0.2f}), {0, -25, 0});
       },
       0.03f},
      {"the floor is disabled",
       [](World& w, SleepingCup& c) { w.SetColliderEnabled(c.s.walls.front(), false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets its own settled cup, since the change before it would have left the balls
    // awake or displaced.
    SleepingCup cup;
    ASSERT_EQ(cup.Sleeping(), 200);
    const std::vector<glm::vec3> before = cup.s.Positions();
    k.change(cup.s.world, cup);
    for (int i = 0; i < 15; ++i) cup.s.Step();
    const std::vector<glm::vec3> after = cup.s.Positions();
    float moved = 0.0f;
    for (size_t i = 0; i < before.size(); ++i)
      moved = std::max(moved, glm::length(after[i] - before[i]));
    EXPECT_GT(moved, k.moves);
    EXPECT_LT(cup.Sleeping(), 200);
  }
}

TEST(Sleep, AKinematicPushMovesASleepingBall) {
  World w = MakeWorld();
  AddStaticBox(w, {0, -0.5f, 0}, {20, 0.5f, 20});
  BodyId ball = AddBall(w, {0, 0.5f, 0});
  BodyId pusher = w.CreateBody({.type = BodyType::Kinematic, .position = {-3, 0.5f, 0}});
  w.AddCollider(pusher, ColliderDef::Box({0.5f, 0.5f, 0.5f}));
  for (int i = 0; i < 60; ++i) w.Step(kDt);
  ASSERT_TRUE(w.IsSleeping(ball));
  // A slow push (well under the speed a ball counts as still at) carries it.
  for (int i = 1; i <= 100; ++i) {
    // Moves 0.03 per step of 0.02 s, which is 1.5 units/s. The pusher's face starts at -2.5 and
    // reaches the ball's edge at -0.5 in step 67; after step 100 the pusher is at 0 and a touching
    // ball at 1.0.
    w.MoveKinematic(pusher, {-3.0f + 0.03f * float(i), 0.5f, 0}, kIdentity);
    w.Step(kDt);
  }
  EXPECT_GT(w.GetPosition(ball).x, 0.9f);
  EXPECT_GT(w.GetPosition(ball).x - w.GetPosition(pusher).x, 0.95f);  // pushed, not passed through
}

TEST(Sleep, OffInTheSettingsNothingSleeps) {
  WorldDef def;
  def.sleeping = false;
  scenes::OurScene s(scenes::Pile(100), def);
  for (int i = 0; i < 300; ++i) s.Step();
  for (BodyId b : s.balls) ASSERT_FALSE(s.world.IsSleeping(b));
}

}  // namespace
}  // namespace md::physics
