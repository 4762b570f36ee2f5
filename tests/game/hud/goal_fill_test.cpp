// The HUD's goal counter without a scene: the count and weight after each
// ball, the bar's fraction, and the text.
#include "game/hud/goal_fill.h"

#include <gtest/gtest.h>

namespace md::goal_fill {
namespace {

TEST(GoalFill, TheBarFillsTowardsTheClearCountAndStaysFullPastIt) {
  struct Case {
    int fillCnt;
    float fraction;
  };
  const Case cases[] = {{0, 0.f},  {1, 0.02f}, {25, 0.5f}, {49, 0.98f},
                        {50, 1.f}, {51, 1.f},  {900, 1.f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Fraction(c.fillCnt), c.fraction) << c.fillCnt;
}

TEST(GoalFill, TheTextTellsTheCountAgainstTheClearCount) {
  EXPECT_EQ(Text(0), "0 / 50");
  EXPECT_EQ(Text(12), "12 / 50");
  EXPECT_EQ(Text(50), "50 / 50");
  EXPECT_EQ(Text(304), "304 / 50");
}

// A gate that started owing at 320 live balls with weight 3: the balls count
// one each up to 320, then three each.
TEST(GoalFill, BallsAddTheirWeightFromTheOverCountStart) {
  Fill f{0, 1};
  for (int ball = 1; ball <= 320; ++ball) f = AddBall(f.fillCnt, f.addCnt, 320, 3);
  EXPECT_EQ(f.fillCnt, 320);
  EXPECT_EQ(f.addCnt, 1);
  f = AddBall(f.fillCnt, f.addCnt, 320, 3);
  EXPECT_EQ(f.fillCnt, 323);
  EXPECT_EQ(f.addCnt, 3);
  f = AddBall(f.fillCnt, f.addCnt, 320, 3);
  EXPECT_EQ(f.fillCnt, 326) << "the weight stays once the count has passed the start";
}

}  // namespace
}  // namespace md::goal_fill
