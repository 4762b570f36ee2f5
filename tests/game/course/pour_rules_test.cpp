// How a transfer cup pours, without a scene: the cap and the batch sizes.
#include "game/course/pour_rules.h"

#include <gtest/gtest.h>

namespace md::pour_rules {
namespace {

// Tables sit on both sides of every step of PourCount and BatchSize, and a last test chains the
// two.
TEST(PourRules, APourReleasesTheLiveCountUpTo500) {
  for (auto [live, poured] :
       {std::pair{0, 0}, {1, 1}, {499, 499}, {500, 500}, {501, 500}, {600, 500}, {100000, 500}})
    EXPECT_EQ(PourCount(live), poured) << live;
}

// The size changes exactly at 100 and at 400: 99 still gives 3, 100 gives 7, 400 gives 11.
TEST(PourRules, BatchesGrowWithThePour) {
  for (auto [n, batch] : {std::pair{1, 3},
                          {98, 3},
                          {99, 3},
                          {100, 7},
                          {101, 7},
                          {398, 7},
                          {399, 7},
                          {400, 11},
                          {401, 11},
                          {500, 11}})
    EXPECT_EQ(BatchSize(n), batch) << n;
}

// BatchSize is given the capped count, so 1234 becomes 500 first.
TEST(PourRules, The500CapPoursInBatchesOf11) {
  const int n = PourCount(1234);
  EXPECT_EQ(n, 500);
  EXPECT_EQ(BatchSize(n), 11);
}

}  // namespace
}  // namespace md::pour_rules
