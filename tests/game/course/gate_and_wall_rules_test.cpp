// A gate's value and copy limits and a count wall's count, burst and fail,
// without a scene, at their boundaries.
#include <gtest/gtest.h>

#include "game/course/count_wall_rules.h"
#include "game/course/gate_rules.h"
#include "game/course/goal_rules.h"

namespace md {
namespace {

TEST(GateRules, PastTheDesignedLevelsAFixedGateDrawsItsValue) {
  struct Case {
    int level;
    bool rotating, draws;
  };
  for (const Case& c : {Case{0, false, false}, Case{20, false, false}, Case{21, false, true},
                        Case{21, true, false}, Case{250, false, true}})
    EXPECT_EQ(gate_rules::DrawsItsValue(c.level, c.rotating), c.draws)
        << "level " << c.level << (c.rotating ? " rotating" : "");
}

TEST(GateRules, AHiddenGateDrawsLargeAndLevelFourLarger) {
  for (int level : {0, 3, 5, 21}) {
    EXPECT_EQ(gate_rules::HiddenValues(level).lo, 5) << level;
    EXPECT_EQ(gate_rules::HiddenValues(level).hi, 8) << level;
  }
  EXPECT_EQ(gate_rules::HiddenValues(4).lo, 7);
  EXPECT_EQ(gate_rules::HiddenValues(4).hi, 8);
}

TEST(GateRules, CrowdAndSoundLimits) {
  EXPECT_TRUE(gate_rules::CrowdThinned(0));
  EXPECT_TRUE(gate_rules::CrowdThinned(20));
  EXPECT_FALSE(gate_rules::CrowdThinned(21));
  // The 21st copy still sounds; the 22nd only from an owing gate, up to 31.
  EXPECT_TRUE(gate_rules::Sounds(20, false));
  EXPECT_FALSE(gate_rules::Sounds(21, false));
  EXPECT_TRUE(gate_rules::Sounds(21, true));
  EXPECT_TRUE(gate_rules::Sounds(30, true));
  EXPECT_FALSE(gate_rules::Sounds(31, true));
}

TEST(CountWallRules, ADrawnWallHoldsFewerHighInTheCourse) {
  EXPECT_FALSE(count_wall_rules::DrawsItsCount(20));
  EXPECT_TRUE(count_wall_rules::DrawsItsCount(21));
  struct Case {
    float height;
    int r, count;
  };
  for (const Case& c :
       {Case{0.f, 2, 10}, Case{-54.9f, 3, 15}, Case{-55.f, 2, 20}, Case{-120.f, 3, 30}})
    EXPECT_EQ(count_wall_rules::DrawnCount(c.height, c.r), c.count) << c.height << " r " << c.r;
}

TEST(CountWallRules, ItBurstsAtItsCountAndFailsWhenItHoldsEveryLiveBall) {
  EXPECT_FALSE(count_wall_rules::Bursts(9, 10));
  EXPECT_TRUE(count_wall_rules::Bursts(10, 10));
  // One ball still free of the wall keeps the stage going.
  EXPECT_FALSE(count_wall_rules::Fails(9, 10));
  EXPECT_TRUE(count_wall_rules::Fails(10, 10));
  EXPECT_TRUE(count_wall_rules::Fails(3, 0));
}

TEST(GoalRules, ACrowdOf700OrMoreTakesTheSlowerStep) {
  EXPECT_FALSE(goal_rules::SlowsTheStep(699));
  EXPECT_TRUE(goal_rules::SlowsTheStep(700));
  EXPECT_GT(goal_rules::kSlowStep, 0.02f);
}

}  // namespace
}  // namespace md
