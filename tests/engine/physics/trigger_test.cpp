/*
 * Steps small worlds and compares each step's trigger events with what the overlap demands: enter
 * on the first step inside, stay while inside, exit on the first step outside. Most tests compare
 * the whole event text, so a surplus or misplaced event fails as surely as a lost one. The others
 * cover event order, balls that leave the world while inside, and layers that do not collide.
 */
#include <gtest/gtest.h>

#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

// Clamping the centre to the box gives the box point nearest to it; the sphere overlaps if that
// point is closer than r. Touching does not count: for a box top at 6 and a centre at 6.5, 0.25 <
// 0.25 is false. Holds for unrotated boxes only.
bool SphereInBox(glm::vec3 c, float r, glm::vec3 boxCenter, glm::vec3 half) {
  glm::vec3 q = glm::clamp(c, boxCenter - half, boxCenter + half);
  return glm::dot(c - q, c - q) < r * r;
}

TEST(Trigger, BallEntersAndLeavesInTheStepsItOverlaps) {
  World w = MakeWorld();
  // The trigger spans y 4 to 6, so a ball of radius 0.5 overlaps it while its centre is between
  // 3.5 and 6.5. It starts at 9, clear of the box, and 80 steps (1.6 s) take it far below.
  const glm::vec3 center(0.0f, 5.0f, 0.0f), half(2.0f, 1.0f, 2.0f);
  ColliderId trigger = AddStaticBox(w, center, half, true);
  BodyId ball = AddBall(w, {0.0f, 9.0f, 0.0f});
  ColliderId sphere = SphereOf(w, ball);

  // Falls through the trigger (it does not block); each step's events must
  // match whether the ball overlaps the box after that step.
  bool wasInside = false;
  int enters = 0, exits = 0, stays = 0;
  for (int step = 0; step < 80; ++step) {
    w.Step(kDt);
    bool inside = SphereInBox(w.GetPosition(ball), 0.5f, center, half);
    // Stays empty when the ball is outside now and was outside before, so those steps must report
    // nothing.
    std::string expected;
    if (inside && !wasInside)
      expected = "enter " + IdText(trigger) + " " + IdText(sphere), ++enters;
    if (inside && wasInside) expected = "stay " + IdText(trigger) + " " + IdText(sphere), ++stays;
    if (!inside && wasInside) expected = "exit " + IdText(trigger) + " " + IdText(sphere), ++exits;
    EXPECT_EQ(EventsText(w), expected) << "step " << step;
    wasInside = inside;
  }
  EXPECT_EQ(enters, 1);
  EXPECT_GT(stays, 0);
  EXPECT_EQ(exits, 1);
}

TEST(Trigger, EventsAreOrderedByTriggerThenOther) {
  World w = MakeWorld({0.0f, 0.0f, 0.0f});
  ColliderId first = AddStaticBox(w, {0, 0, 0}, {5, 1, 5}, true);
  ColliderId second = AddStaticBox(w, {0, 0, 0}, {1, 1, 1}, true);
  // The ball with the lower id is the one at the larger x, so sorting by position would give a
  // different order from sorting by id.
  ColliderId ballA = SphereOf(w, AddBall(w, {0.5f, 0, 0}));
  ColliderId ballB = SphereOf(w, AddBall(w, {-0.5f, 0, 0}));
  ASSERT_LT(first, second);
  ASSERT_LT(ballA, ballB);
  w.Step(kDt);
  auto e = [](ColliderId t, ColliderId o) { return "enter " + IdText(t) + " " + IdText(o); };
  EXPECT_EQ(EventsText(w), e(first, ballA) + ", " + e(first, ballB) + ", " + e(second, ballA) +
                               ", " + e(second, ballB));
}

// A ball leaving the world while inside a trigger sends no exit; back inside,
// it enters again.
TEST(Trigger, NoExitWhenRemovedInsideAndEnterAgainWhenBack) {
  struct Case {
    const char* name;
    void (*leave)(World&, BodyId);
    void (*back)(World&, BodyId);
  };
  const Case cases[] = {
      {"body disabled", [](World& w, BodyId b) { w.SetEnabled(b, false); },
       [](World& w, BodyId b) {
         w.SetEnabled(b, true, {0, 0.5f, 0}, kIdentity);
       }},
      {"collider disabled", [](World& w, BodyId b) { w.SetColliderEnabled(SphereOf(w, b), false); },
       [](World& w, BodyId b) { w.SetColliderEnabled(SphereOf(w, b), true); }},
      {"made a trigger", [](World& w, BodyId b) { w.SetTrigger(SphereOf(w, b), true); },
       [](World& w, BodyId b) { w.SetTrigger(SphereOf(w, b), false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ball rests on the floor inside the trigger, which spans y 0 to 2. In the two steps away
    // it can sink by no more than a few hundredths, so it is still inside when it comes back.
    World w = MakeWorld();
    AddStaticBox(w, {0, -0.5f, 0}, {5, 0.5f, 5});
    ColliderId trigger = AddStaticBox(w, {0, 1, 0}, {2, 1, 2}, true);
    BodyId ball = AddBall(w, {0, 0.5f, 0});
    // Taken once up front: leaving and coming back keep the same collider, so the later enter must
    // carry the same id.
    std::string id = IdText(trigger) + " " + IdText(SphereOf(w, ball));

    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "enter " + id);
    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "stay " + id);
    c.leave(w, ball);
    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "");
    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "");
    c.back(w, ball);
    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "enter " + id);
    w.Step(kDt);
    EXPECT_EQ(EventsText(w), "stay " + id);
  }
}

TEST(Trigger, DestroyedInsideSendsNoExit) {
  World w = MakeWorld({0, 0, 0});
  AddStaticBox(w, {0, 0, 0}, {2, 2, 2}, true);
  BodyId a = AddBall(w, {0, 0, 0});
  BodyId b = AddBall(w, {1, 0, 0});
  w.Step(kDt);
  w.DestroyBody(a);
  w.Step(kDt);
  // The size is asserted before the element is read; only the ball that was left alone may still
  // be reported.
  ASSERT_EQ(w.TriggerEvents().size(), 1u);
  EXPECT_EQ(w.TriggerEvents()[0].phase, TriggerPhase::Stay);
  EXPECT_EQ(w.TriggerEvents()[0].other, SphereOf(w, b));
}

TEST(Trigger, LayersThatDoNotCollideAreNotReported) {
  World w = MakeWorld({0, 0, 0});
  AddStaticBox(w, {0, 0, 0}, {2, 2, 2}, true, 4);
  AddBall(w, {0, 0, 0}, 0.5f, 13);
  // Set before the first step. The ball sits at the trigger's centre, so only the layer setting
  // can keep the events empty.
  w.SetLayerCollision(4, 13, false);
  w.Step(kDt);
  EXPECT_EQ(EventsText(w), "");
}

}  // namespace
}  // namespace md::physics
