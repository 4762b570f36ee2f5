/*
 * Stateless comparisons with the header's thresholds; the caller carries the hundred mark from one
 * call to the next.
 */
#include "game/stage/stage_rules.h"

namespace md::stage_rules {

bool CountFails(int liveCount) {
  return liveCount == 0;
}

bool Clears(int arrived) {
  return arrived >= kClearCount;
}

bool Bursts(int arrived) {
  return arrived >= kBurstCount;
}

CoinMark CoinMarkAt(int fillCnt, int nextHundred) {
  for (int mark : kCoinMarks) {
    if (fillCnt == mark) return {true, nextHundred};
  }
  // Strictly above the mark: with it at 400, a count of 400 earns nothing and 401 earns a coin and
  // moves it to 500.
  if (fillCnt > nextHundred) return {true, nextHundred + kHundredStep};
  return {false, nextHundred};
}

}  // namespace md::stage_rules
