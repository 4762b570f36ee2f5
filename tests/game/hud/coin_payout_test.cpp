// The coin payout without a scene: how a payout splits between coins that
// fly and coins added at once, and how the coins in flight are kept.
#include "game/hud/coin_payout.h"

#include <gtest/gtest.h>

namespace md {
namespace {

TEST(CoinPayout, UpTo30CoinsFlyAndTheRestArriveAtOnce) {
  struct Case {
    int coins, fliers, atOnce, flying;
  };
  const Case cases[] = {
      {-3, 30, 0, 0},
      {0, 30, 0, 0},
      {1, 30, 0, 1},
      {29, 30, 0, 29},
      {30, 30, 0, 30},
      {31, 30, 1, 30},
      {45, 30, 15, 30},
      // A scene with too few fliers: the coins without one arrive at once.
      {45, 10, 35, 10},
      {5, 0, 5, 0},
  };
  for (const Case& c : cases) {
    const CoinPayout::Split s = CoinPayout::SplitOf(c.coins, c.fliers);
    EXPECT_EQ(s.atOnce, c.atOnce) << c.coins << " coins, " << c.fliers << " fliers";
    EXPECT_EQ(s.flying, c.flying) << c.coins << " coins, " << c.fliers << " fliers";
    if (c.coins > 0) {
      EXPECT_EQ(s.atOnce + s.flying, c.coins) << "every coin is paid";
    }
  }
}

TEST(CoinPayout, LandingsCountUpFromTheFirstCoinOfEachPayout) {
  CoinPayout p;
  p.TakeOff(3);
  EXPECT_EQ(p.inFlight(), 3);
  EXPECT_EQ(p.Land(), 0);
  EXPECT_EQ(p.Land(), 1);
  // A second payout while one coin of the first still flies continues the count.
  p.TakeOff(2);
  EXPECT_EQ(p.inFlight(), 3);
  EXPECT_EQ(p.Land(), 2);
  EXPECT_EQ(p.Land(), 3);
  EXPECT_EQ(p.Land(), 4);
  EXPECT_EQ(p.inFlight(), 0);
  // The next payout starts from the first landing again.
  p.TakeOff(1);
  EXPECT_EQ(p.Land(), 0);
}

TEST(CoinPayout, SettlingHandsOverTheCoinsStillInFlight) {
  CoinPayout p;
  p.TakeOff(30);
  for (int i = 0; i < 12; ++i) p.Land();
  EXPECT_EQ(p.Settle(), 18);
  EXPECT_EQ(p.inFlight(), 0);
  EXPECT_EQ(p.Settle(), 0) << "nothing is handed over twice";
  p.Land();
  EXPECT_EQ(p.inFlight(), 0) << "a late landing does not go below none";
}

}  // namespace
}  // namespace md
