/*
 * Pure arithmetic for a gate that owes its copies: when owing starts, how a late release is
 * thinned, and which weight a goal ball carries.
 */
#include "game/course/over_count_rules.h"

namespace md::over_count_rules {

bool StartsOwing(int liveCount) {
  return liveCount >= kOverStartCount;
}

bool SpawnsAtExit(int exitsSoFar) {
  return exitsSoFar < kImmediateExits;
}

Release ThinRelease(int owed, int k) {
  if (owed < kThinFrom) return {owed, 1};
  // With 1234 owed and k = 4, b is 400: 400 + 34 / 4 = 408 balls, each weighing 3.
  const int b = kThinHundreds * k;
  return {b + (owed % b) / k, owed / b};
}

int GoalWeight(int fillCnt, int addCnt, int overCnt, int addValue) {
  return fillCnt == overCnt ? addValue : addCnt;
}

}  // namespace md::over_count_rules
