// The goal cup's stage-end rule without a scene: which balls are still on
// their way at one look, and how the looks decide.
#include "game/course/goal_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace md::goal_rules {
namespace {

TEST(GoalRules, WhichBallsAreStillOnTheirWay) {
  // The goal at height 0; the box as the game scene sets it: 20 wide, from 6 to 36 above.
  const CheckBox box{{0, 21, 0}, {10, 15, 3}};
  const float still = 5.f;
  struct Case {
    const char* what;
    BallSeen ball;
    bool onItsWay;
  };
  const Case cases[] = {
      {"falling through the box", {{0, 20, 0}, 0.5f, 8.f, 0.f}, true},
      {"at rest in the box a moment", {{0, 20, 0}, 0.5f, 0.f, 1.f}, true},
      {"at rest in the box for the still time", {{0, 20, 0}, 0.5f, 0.f, 5.f}, false},
      {"at the side of the channel, in the box", {{9.5f, 10, 0}, 0.5f, 0.f, 0.3f}, true},
      {"touching the box's top from above", {{0, 36.4f, 0}, 0.5f, 0.f, 0.3f}, true},
      {"falling far above the box", {{3, 120, 0}, 0.5f, 6.f, 0.f}, true},
      {"slowing at the top of a bounce far above", {{3, 120, 0}, 0.5f, 0.09f, 0.3f}, false},
      {"at rest on a peg far above", {{3, 120, 0}, 0.5f, 0.f, 0.6f}, false},
      {"falling below the goal, past it", {{30, -10, 0}, 0.5f, 9.f, 0.f}, false},
      {"moving above, but after lying still for the still time",
       {{3, 120, 0}, 0.5f, 0.f, 6.f},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OnItsWay(c.ball, box, 0.f, still), c.onItsWay);
  }
}

TEST(GoalRules, TheStageEndsOnlyAfterTwoLooksInARowFindNothingOnItsWay) {
  struct Case {
    const char* what;
    std::vector<bool> looks;  // some ball on its way, at each look
    int endsAtLook;           // 0-based; -1: the stage goes on
  };
  const Case cases[] = {
      {"a lone lead ball lands; the box is empty for one look", {false, true, true}, -1},
      {"empty looks broken by a ball", {false, true, false, true, false}, -1},
      {"the last ball has arrived", {true, true, false, false}, 3},
      {"nothing comes after the first ball", {false, false}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDecision d;
    int ended = -1;
    for (size_t i = 0; i < c.looks.size() && ended < 0; ++i) {
      if (d.Look(c.looks[i])) ended = int(i);
    }
    EXPECT_EQ(ended, c.endsAtLook);
  }
}

// The course at rest before the first arrival: looks 0.3 s apart add up
// while nothing moves, a single moving look starts again, and the stage fails
// at the still time, not a look before.
TEST(GoalRules, TheStillTimeAddsUpWhileAtRestAndStartsAgainOnAnyMove) {
  const float step = 0.3f;
  struct Case {
    const char* what;
    std::vector<bool> atRest;  // at each look
    bool stillForGood;
  };
  const Case cases[] = {
      {"16 looks at rest: 4.8 s", std::vector<bool>(16, true), false},
      {"17 looks at rest: 5.1 s", std::vector<bool>(17, true), true},
      {"a move at the last look",
       [] {
         std::vector<bool> v(17, true);
         v.back() = false;
         return v;
       }(),
       false},
      {"a move, then 17 looks at rest",
       [] {
         std::vector<bool> v(18, true);
         v.front() = false;
         return v;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float still = 0;
    for (bool rest : c.atRest) still = RestSeconds(still, rest, step);
    EXPECT_EQ(StillForGood(still, kStillLimit), c.stillForGood) << still << " s";
  }
  EXPECT_TRUE(StillForGood(5.f, kStillLimit)) << "exactly the still time";
  EXPECT_FALSE(StillForGood(4.99f, kStillLimit));
  EXPECT_FLOAT_EQ(StillSeconds(1.f, kStillSpeed, step), 0.f) << "at the still speed it moves";
  EXPECT_FLOAT_EQ(StillSeconds(1.f, 0.09f, step), 1.3f);
}

}  // namespace
}  // namespace md::goal_rules
