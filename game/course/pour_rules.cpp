/*
 * Sizes a pour in two steps: PourCount caps the live count, and BatchSize picks the batch from
 * that capped number.
 */
#include "game/course/pour_rules.h"

#include <algorithm>

namespace md::pour_rules {

int PourCount(int liveCount) {
  return std::min(liveCount, kPourCap);
}

int BatchSize(int n) {
  if (n <= kSmallPour) return kBatches[0];
  if (n <= kMiddlePour) return kBatches[1];
  return kBatches[2];
}

}  // namespace md::pour_rules
