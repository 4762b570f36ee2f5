// The tip-over drag shared by the launcher and the cups: which way a box
// let go on either side turns, and that the turn tips it halfway at half
// time and upside down at the end, in world and in local space.
#include "game/balls/tip_drag.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace md::tip_drag {
namespace {

TEST(TipDrag, TheBoxTurnsOverTheSideItWasLetGoOn) {
  struct Case {
    float x;
    AtCentre atCentre;
    float angle;
  };
  const Case cases[] = {
      {0.5f, AtCentre::TurnsPositive, 180.f},   {0.f, AtCentre::TurnsPositive, 180.f},
      {-0.5f, AtCentre::TurnsPositive, -180.f}, {0.5f, AtCentre::TurnsNegative, 180.f},
      {0.f, AtCentre::TurnsNegative, -180.f},   {-0.5f, AtCentre::TurnsNegative, -180.f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TurnAngle(c.x, c.atCentre), c.angle)
        << c.x << (c.atCentre == AtCentre::TurnsPositive ? " (launcher)" : " (cup)");
}

class TipOverTest : public test::EngineTest {};

TEST_F(TipOverTest, HalfTheTurnTipsTheBoxHalfwayTheWayOfItsAngle) {
  // The cup's parent stands turned about y: a local turn is about the
  // parent's z, a world turn about the world's.
  Object* parent = engine.CreateObject("Segment");
  parent->transform().SetLocalEulerAngles(glm::vec3(0, 30, 0));
  for (Space space : {Space::World, Space::Local}) {
    for (float angle : {180.f, -180.f}) {
      SCOPED_TRACE(testing::Message() << (space == Space::World ? "world " : "local ") << angle);
      Object* box = engine.CreateObject("Box");
      if (space == Space::Local) box->SetParent(parent);
      Transform& t = box->transform();
      int completed = 0;
      TipOver(t, angle, 0.4f, space).OnComplete([&] { ++completed; });
      RunFor(0.2);
      const glm::quat home =
          space == Space::World ? glm::quat(1, 0, 0, 0) : parent->transform().rotation();
      const glm::quat turned = glm::inverse(home) * t.rotation();
      const glm::vec3 right = turned * glm::vec3(1, 0, 0);
      EXPECT_NEAR(right.y, angle > 0 ? 1.f : -1.f, 0.05f)
          << "a quarter turn, right side up for +180";
      EXPECT_NEAR(right.z, 0.f, 1e-4f) << "about z only";
      EXPECT_EQ(completed, 0) << "still turning";
      RunFor(0.25);
      const glm::vec3 end = glm::inverse(home) * t.rotation() * glm::vec3(1, 0, 0);
      EXPECT_NEAR(end.x, -1.f, 1e-3f) << "upside down at the end";
      EXPECT_EQ(completed, 1);
    }
  }
}

}  // namespace
}  // namespace md::tip_drag
