// A last gate's over-count mode, without a scene: when it starts, which exits
// still copy at once, how a large release is thinned, and what a thinned
// ball weighs at the goal.
#include "game/course/over_count_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace md::over_count_rules {
namespace {

TEST(OverCountRules, ALastGateOwesFrom300LiveBalls) {
  for (auto [live, owes] : {std::pair{0, false}, {299, false}, {300, true}, {301, true}})
    EXPECT_EQ(StartsOwing(live), owes) << live;
}

TEST(OverCountRules, TheFirst20ExitsOfAnOwingGateStillCopy) {
  for (auto [before, spawns] : {std::pair{0, true}, {19, true}, {20, false}, {21, false}})
    EXPECT_EQ(SpawnsAtExit(before), spawns) << before << " exits before";
}

TEST(OverCountRules, ReleasesFrom1000OwedAreThinned) {
  struct Case {
    int owed, k, balls, addValue;
  };
  const Case cases[] = {
      {0, 4, 0, 1},      {1, 5, 1, 1},        {999, 5, 999, 1},  {1001, 4, 450, 2},
      {1001, 5, 500, 2}, {1199, 4, 499, 2},   {1200, 4, 400, 3}, {1999, 5, 599, 3},
      {2000, 5, 500, 4}, {10000, 4, 400, 25},
  };
  for (const Case& c : cases) {
    const Release r = ThinRelease(c.owed, c.k);
    EXPECT_EQ(r.balls, c.balls) << c.owed << " owed, k " << c.k;
    EXPECT_EQ(r.addValue, c.addValue) << c.owed << " owed, k " << c.k;
  }
}

// With the start at 300 and weight 4: balls 1 to 300 count one each, the
// 301st gives 304, the next 308; the weight stays after the start count.
TEST(OverCountRules, BallsWeighMoreOnceTheFillCountStandsAtTheStart) {
  std::vector<int> counts;
  int fill = 0, add = 1;
  for (int ball = 1; ball <= 302; ++ball) {
    add = GoalWeight(fill, add, 300, 4);
    fill += add;
    counts.push_back(fill);
  }
  EXPECT_EQ(counts[298], 299);
  EXPECT_EQ(counts[299], 300);
  EXPECT_EQ(counts[300], 304);
  EXPECT_EQ(counts[301], 308);
  EXPECT_EQ(GoalWeight(299, 1, 300, 4), 1) << "one short of the start";
  EXPECT_EQ(GoalWeight(301, 1, 300, 4), 1) << "a count that passed the start without landing on it";
}

}  // namespace
}  // namespace md::over_count_rules
