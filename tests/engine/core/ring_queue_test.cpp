// The ring queue keeps first-in, first-out order across wrap-around and
// growth, and does not grow while it stays within its capacity.
#include "engine/core/ring_queue.h"

#include <gtest/gtest.h>

#include <deque>

namespace md {
namespace {

TEST(RingQueueTest, OrderHoldsThroughWrapAroundAndGrowthLikeADeque) {
  RingQueue<int> q(4);
  std::deque<int> ref;
  int next = 0;
  // Pushes and pops in uneven runs, so the head wraps and the queue grows
  // (4 -> 8 -> 16) while it holds elements on both sides of the wrap.
  const int runs[][2] = {{3, 2}, {3, 1}, {2, 3}, {6, 1}, {5, 4}, {9, 12}, {1, 1}};
  for (const auto& r : runs) {
    for (int i = 0; i < r[0]; ++i) {
      q.push_back(next);
      ref.push_back(next++);
    }
    for (int i = 0; i < r[1]; ++i) {
      ASSERT_EQ(q.front(), ref.front());
      q.pop_front();
      ref.pop_front();
    }
    ASSERT_EQ(q.size(), ref.size());
    size_t k = 0;
    for (int v : q) EXPECT_EQ(v, ref[k++]);
  }
}

TEST(RingQueueTest, CyclingWithinItsCapacityNeverGrowsIt) {
  RingQueue<int> q(8);
  for (int i = 0; i < 8; ++i) q.push_back(i);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(q.front(), i);
    q.pop_front();
    q.push_back(i + 8);
  }
  EXPECT_EQ(q.capacity(), 8u);
  q.clear();
  EXPECT_TRUE(q.empty());
  q.push_back(42);
  EXPECT_EQ(q.front(), 42);
}

}  // namespace
}  // namespace md
