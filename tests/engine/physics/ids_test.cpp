// Body and collider ids carry their slot's generation: an id kept past its
// body's end is caught, also once the slot holds another body.
#include <gtest/gtest.h>

#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

TEST(PhysicsIds, AStaleIdIsCaughtAfterItsSlotIsReused) {
  World w = MakeWorld();
  // A ball lives and ends; the next body takes its slot.
  const BodyId old = AddBall(w, {0, 0, 0});
  const ColliderId oldSphere = w.GetColliders(old).front();
  w.DestroyBody(old);
  const BodyId fresh = AddBall(w, {5, 0, 0}, 0.25f);
  const ColliderId freshSphere = w.GetColliders(fresh).front();
  ASSERT_EQ(SlotOf(fresh), SlotOf(old)) << "the freed slot is reused";
  ASSERT_EQ(SlotOf(freshSphere), SlotOf(oldSphere));
  EXPECT_NE(fresh, old);
  EXPECT_NE(freshSphere, oldSphere);

  // The old ids name nothing; the new ones their own body and collider.
  EXPECT_FALSE(w.IsValid(old));
  EXPECT_FALSE(w.IsValidCollider(oldSphere));
  EXPECT_TRUE(w.IsValid(fresh));
  EXPECT_EQ(w.GetBody(freshSphere), fresh);

  // Using a stale id: stopped where it happens in a debug build, refused in
  // a release build; either way the body in its slot is untouched.
#ifndef NDEBUG
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(w.SetLinearVelocity(old, {9, 0, 0}), "stale body id");
  EXPECT_DEATH(w.SetRadius(oldSphere, 2.0f), "stale collider id");
  EXPECT_DEATH(w.AddCollider(old, ColliderDef::Sphere(1.0f)), "stale body id");
#else
  w.SetLinearVelocity(old, {9, 0, 0});
  w.SetRadius(oldSphere, 2.0f);
  EXPECT_TRUE(w.AddCollider(old, ColliderDef::Sphere(1.0f)).IsNull());
  EXPECT_EQ(w.GetPosition(old), glm::vec3(0)) << "a refused read gives the defaults";
#endif
  EXPECT_EQ(w.GetLinearVelocity(fresh), glm::vec3(0));
  EXPECT_EQ(w.GetRadius(freshSphere), 0.25f);
  EXPECT_EQ(w.GetColliders(fresh).size(), 1u);
  EXPECT_EQ(w.GetPosition(fresh), glm::vec3(5, 0, 0));
}

TEST(PhysicsIds, ADefaultIdNamesNothingEvenWhenTheFirstSlotIsLive) {
  World w = MakeWorld();
  const BodyId first = AddBall(w, {0, 0, 0});
  const ColliderId sphere = w.GetColliders(first).front();
  ASSERT_EQ(SlotOf(first), 0u);
  EXPECT_FALSE(first.IsNull());
  EXPECT_FALSE(w.IsValid(BodyId{}));
  EXPECT_FALSE(w.IsValidCollider(ColliderId{}));
  EXPECT_NE(first, BodyId{});
  EXPECT_NE(sphere, ColliderId{});
  EXPECT_EQ(w.GetBody(sphere), first);
}

TEST(PhysicsIds, EventsAndQueriesHandOutLiveIds) {
  World w = MakeWorld({0, 0, 0});
  // Slots are recycled before the trigger and the ball are made, so their
  // ids differ from their slots.
  for (int k = 0; k < 3; ++k) w.DestroyBody(AddBall(w, {0, 0, 0}));
  const ColliderId trigger = AddStaticBox(w, {0, 0, 0}, {2, 2, 2}, /*trigger=*/true);
  const BodyId ball = AddBall(w, {0, 0, 0});
  const ColliderId sphere = w.GetColliders(ball).front();
  ASSERT_NE(GenerationOf(trigger), 0u);
  w.Step(kDt);
  ASSERT_EQ(w.TriggerEvents().size(), 1u);
  EXPECT_EQ(w.TriggerEvents()[0].trigger, trigger);
  EXPECT_EQ(w.TriggerEvents()[0].other, sphere);
  std::vector<ColliderId> found;
  w.OverlapSphere({0, 0, 0}, 0.1f, 1u << 13, &found);
  EXPECT_EQ(found, std::vector<ColliderId>{sphere});
  ASSERT_EQ(w.DynamicBodies().size(), 1u);
  EXPECT_EQ(w.DynamicBodies()[0], ball);
}

}  // namespace
}  // namespace md::physics
