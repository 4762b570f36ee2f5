// How a stage ends and what it pays, without a scene: the live count running
// out, the goal's clear and burst, and the coin marks of the fill count.
#include "game/stage/stage_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace md::stage_rules {
namespace {

TEST(StageRules, OnlyALiveCountOfExactlyZeroFails) {
  for (auto [count, fails] : {std::pair{0, true}, {1, false}, {-1, false}, {5, false}})
    EXPECT_EQ(CountFails(count), fails) << count;
}

TEST(StageRules, TheGoalClearsFromFiftyAndBurstsFromThreeHundred) {
  struct Case {
    int arrived;
    bool clears, bursts;
  };
  const Case cases[] = {{0, false, false}, {49, false, false}, {50, true, false},
                        {51, true, false}, {299, true, false}, {300, true, true},
                        {301, true, true}, {2000, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(Clears(c.arrived), c.clears) << c.arrived;
    EXPECT_EQ(Bursts(c.arrived), c.bursts) << c.arrived;
  }
}

TEST(StageRules, ACoinMarkStepEarnsAtTheFixedMarksAndPastEachHundredAbove400) {
  struct Case {
    int fillCnt, nextHundred;
    bool earned;
    int nextAfter;
  };
  const Case cases[] = {
      {49, 400, false, 400},
      {50, 400, true, 400},
      {51, 400, false, 400},
      {149, 400, false, 400},
      {150, 400, true, 400},
      {151, 400, false, 400},
      {299, 400, false, 400},
      {300, 400, true, 400},
      {301, 400, false, 400},
      {399, 400, false, 400},
      {400, 400, false, 400},
      {401, 400, true, 500},
      {500, 500, false, 500},
      {501, 500, true, 600},
      // A weighted ball that jumps past several hundreds moves the mark by one.
      {760, 400, true, 500},
      {764, 500, true, 600},
  };
  for (const Case& c : cases) {
    const CoinMark m = CoinMarkAt(c.fillCnt, c.nextHundred);
    EXPECT_EQ(m.earned, c.earned) << c.fillCnt << " with the mark at " << c.nextHundred;
    EXPECT_EQ(m.nextHundred, c.nextAfter) << c.fillCnt << " with the mark at " << c.nextHundred;
  }
}

// Counting one ball at a time from a fresh stage, the coins come at 50, 150,
// 300, 401, 501, 601, ...
TEST(StageRules, OneBallAtATimeEarnsTheCoinTable) {
  std::vector<int> earnedAt;
  int mark = kFirstHundredMark;
  for (int fill = 1; fill <= 801; ++fill) {
    const CoinMark m = CoinMarkAt(fill, mark);
    mark = m.nextHundred;
    if (m.earned) earnedAt.push_back(fill);
  }
  EXPECT_EQ(earnedAt, (std::vector<int>{50, 150, 300, 401, 501, 601, 701, 801}));
}

}  // namespace
}  // namespace md::stage_rules
