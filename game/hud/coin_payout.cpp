/*
 * Splits a payout into instant and flying coins, then tracks the flights from TakeOff through Land
 * to Settle.
 */
#include "game/hud/coin_payout.h"

#include <algorithm>

namespace md {

CoinPayout::Split CoinPayout::SplitOf(int coins, int fliers) {
  if (coins <= 0) return {0, 0};
  // 50 coins with 20 fliers: 20 fly, 30 are added at once.
  const int flying = std::max(0, std::min({coins, kMaxFlyingCoins, fliers}));
  return {coins - flying, flying};
}

void CoinPayout::TakeOff(int flying) {
  if (inFlight_ == 0) landed_ = 0;
  inFlight_ += flying;
}

int CoinPayout::Land() {
  const int before = landed_++;
  if (inFlight_ > 0) --inFlight_;
  return before;
}

int CoinPayout::Settle() {
  const int left = inFlight_;
  inFlight_ = 0;
  return left;
}

}  // namespace md
