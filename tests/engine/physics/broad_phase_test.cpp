#include "engine/physics/broad_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/scenes.h"
#include "engine/physics/pair_cache.h"

namespace md::physics {
namespace {

constexpr float kRadius = 0.5f, kGap = 0.02f, kSlow = 0.55f;

// A grid of balls that move this step, with what the world hands the search:
// per entry its reach (radius, gap and move) and its move.
struct Balls {
  BroadPhase grid;
  std::vector<float> reach;
  std::vector<glm::vec3> moves;
  std::vector<uint8_t> still;

  // Balls in a box of `size`: most barely move, a few of those are still, one
  // in four falls (many of them alike, some exactly alike), a few fly off in
  // any direction up to `fastest` a step; one sits at `far` when given, which
  // stretches the bounds so that the grid is hashed.
  Balls(uint32_t n, glm::vec3 size, float fastest, glm::vec3 far) {
    std::vector<glm::vec3> at, move;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t i = 3u * k;
      at.push_back(0.5f * size *
                   glm::vec3(scenes::Jitter(i), scenes::Jitter(i + 1), scenes::Jitter(i + 2)));
      const float u = 0.5f * (scenes::Jitter(i + 3 * n) + 1.0f);
      glm::vec3 m = 0.02f * glm::vec3(scenes::Jitter(i + 5 * n), u, 0.0f);
      if (k % 4 == 1) m = {0.0f, k % 8 == 5 ? -0.75f : -1.5f * u, 0.0f};
      if (k % 29 == 3)
        m = fastest * u *
            glm::vec3(scenes::Jitter(i + 7 * n), scenes::Jitter(i + 8 * n),
                      scenes::Jitter(i + 9 * n));
      move.push_back(m);
    }
    if (far != glm::vec3(0.0f)) at.push_back(far), move.push_back(glm::vec3(0.0f));
    for (uint32_t k = 0; k < at.size(); ++k) grid.Add(k, k, at[k], kRadius, 0, 0.6f);
    grid.Build(1.1f);
    // Entry e holds ball Body(e).
    for (uint32_t e = 0; e < grid.Size(); ++e) {
      const uint32_t k = grid.Body(e);
      const bool rests = k % 7 == 0 && glm::length(move[k]) < 0.03f;
      moves.push_back(rests ? glm::vec3(0.0f) : move[k]);
      reach.push_back(kRadius + kGap + glm::length(moves.back()));
      still.push_back(rests);
    }
  }

  glm::vec3 At(uint32_t e) const { return {grid.Sphere(e).x, grid.Sphere(e).y, grid.Sphere(e).z}; }

  // Every pair whose reach spheres overlap, by brute force, as the grid's
  // keys in the grid's order: pairs of slow spheres, then pairs with a fast
  // one; still pairs left out.
  std::vector<uint64_t> BruteForce() const {
    std::vector<uint64_t> slowPairs, fastPairs;
    for (uint32_t i = 0; i < grid.Size(); ++i)
      for (uint32_t j = i + 1; j < grid.Size(); ++j) {
        const glm::vec3 d = At(j) - At(i);
        const float r = reach[i] + reach[j];
        if (glm::dot(d, d) >= r * r || (still[i] && still[j])) continue;
        if (reach[i] > kSlow || reach[j] > kSlow)
          fastPairs.push_back(reach[i] > kSlow ? uint64_t(i) << 32 | j : uint64_t(j) << 32 | i);
        else if (still[i])
          slowPairs.push_back(uint64_t(j) << 32 | BroadPhase::kBelow | i);
        else
          slowPairs.push_back(uint64_t(i) << 32 | j);
      }
    std::sort(slowPairs.begin(), slowPairs.end());
    std::sort(fastPairs.begin(), fastPairs.end());
    slowPairs.insert(slowPairs.end(), fastPairs.begin(), fastPairs.end());
    return slowPairs;
  }

  // The world's search: the slow pairs in `parts` ranges, joined, then the
  // fast ones (filtered by the moves when `relative`), each part sorted.
  std::vector<uint64_t> Search(uint32_t parts, bool relative) {
    const bool anyStill = std::find(still.begin(), still.end(), 1) != still.end();
    std::vector<uint64_t> all, part, fast;
    const uint32_t n = uint32_t(grid.Size());
    for (uint32_t k = 0; k < parts; ++k) {
      grid.FindSlowPairs(reach, still, anyStill, n * k / parts, n * (k + 1) / parts, part);
      // A dense grid's ranges need no sorting: the world tests them as found.
      if (grid.Dense()) {
        EXPECT_TRUE(std::is_sorted(part.begin(), part.end()));
      }
      all.insert(all.end(), part.begin(), part.end());
    }
    grid.SortPairs(all);
    grid.FindFastPairs(reach, relative ? moves : std::vector<glm::vec3>(), kGap, fast);
    grid.SortPairs(fast);
    all.insert(all.end(), fast.begin(), fast.end());
    return all;
  }
};

struct Case {
  const char* name;
  glm::vec3 size;
  float fastest;
  glm::vec3 far;
  bool dense;
};
const Case kCases[] = {
    {"packed, dense", {10, 12, 6}, 4.0f, {0, 0, 0}, true},
    {"sparse and tall, hashed", {30, 400, 4}, 40.0f, {0, 5000, 0}, false},
    {"a few very fast ones", {20, 20, 20}, 300.0f, {0, 0, 0}, true},
};

TEST(BroadPhase, FindsEveryPairOnceInOneOrderWhateverTheGridAndTheSplit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Balls balls(900, c.size, c.fastest, c.far);
    ASSERT_EQ(balls.grid.Dense(), c.dense);
    const std::vector<uint64_t> expected = balls.BruteForce();
    ASSERT_GT(expected.size(), 100u);
    for (uint32_t parts : {1u, 3u, 7u}) EXPECT_EQ(balls.Search(parts, false), expected);
  }
}

TEST(BroadPhase, FastPairsMovingAlikeAreLeftOutButNoneWhoseGapCanClose) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Balls balls(900, c.size, c.fastest, c.far);
    const std::vector<uint64_t> all = balls.Search(1, false);
    const std::vector<uint64_t> kept = balls.Search(1, true);
    // What is kept keeps its order.
    size_t at = 0;
    for (uint64_t pair : kept) {
      while (at < all.size() && all[at] != pair) ++at;
      ASSERT_LT(at++, all.size()) << "kept a pair out of order or not found";
    }
    EXPECT_LT(kept.size(), all.size());
    // A pair is a speculative contact when its gap closes within the step at
    // its closing speed: every such pair is kept.
    std::vector<uint64_t> keptSorted = kept;
    std::sort(keptSorted.begin(), keptSorted.end());
    for (uint64_t pair : all) {
      const uint32_t i = BroadPhase::First(pair), j = BroadPhase::Second(pair);
      const glm::vec3 d = balls.At(j) - balls.At(i);
      const float dist = glm::length(d);
      const float closing = glm::dot(balls.moves[i] - balls.moves[j], d / dist);
      if (dist - 2.0f * kRadius < kGap + std::max(closing, 0.0f)) {
        EXPECT_TRUE(std::binary_search(keptSorted.begin(), keptSorted.end(), pair))
            << i << " " << j;
      }
    }
  }
}

// The kept list gives the search's slow pairs, key for key, step after step,
// while balls drift inside their skin, one jumps, some fall asleep, one turns
// fast, flies off and comes back, and one leaves and comes back; and it does
// serve while they drift.
TEST(PairCache, GivesTheSearchsPairsAsBallsDriftJumpSleepAndLeave) {
  const uint32_t n = 700;
  std::vector<glm::vec3> at;
  for (uint32_t k = 0; k < n; ++k)
    at.push_back(glm::vec3(5.0f, 6.0f, 3.0f) * glm::vec3(scenes::Jitter(3 * k),
                                                         scenes::Jitter(3 * k + 1),
                                                         scenes::Jitter(3 * k + 2)));
  PairCache cache;
  BroadPhase grid;
  int served = 0, steps = 0;
  glm::vec3 left(0.0f);
  for (int step = 0; step < 60; ++step, ++steps) {
    // Drift: a thousandth of a unit a step, in a direction of each ball's own.
    for (uint32_t k = 0; k < at.size(); ++k)
      at[k] += 0.001f * glm::vec3(scenes::Jitter(7 * k), scenes::Jitter(7 * k + 1),
                                  scenes::Jitter(7 * k + 2));
    if (step == 20) at[5] += glm::vec3(0.4f, 0.0f, 0.0f);  // a jump
    // Fast a while (below), ball 9 flies off and comes back to where it was.
    if (step == 31) at[9] += glm::vec3(0.8f, 0.0f, 0.0f);
    if (step == 33) at[9] -= glm::vec3(0.8f, 0.0f, 0.0f);
    // One leaves, and comes back where it left.
    if (step == 40) left = at.back(), at.pop_back();
    if (step == 45) at.push_back(left);
    grid.Clear();
    for (uint32_t k = 0; k < at.size(); ++k) grid.Add(k, k, at[k], kRadius, 0, 0.6f);
    grid.Build(1.1f);
    std::vector<float> reach;
    std::vector<uint8_t> still;
    for (uint32_t e = 0; e < grid.Size(); ++e) {
      const uint32_t k = grid.Body(e);
      float speed = 0.002f * float(k % 5);
      if (k == 9 && step >= 30 && step < 34) speed = 0.5f;  // fast a while
      reach.push_back(kRadius + kGap + speed);
      still.push_back(step >= 10 && step < 50 && k % 3 == 0);
    }
    const bool anyStill = std::find(still.begin(), still.end(), 1) != still.end();
    std::vector<uint64_t> expected, got;
    grid.FindSlowPairs(reach, still, anyStill, 0, uint32_t(grid.Size()), expected);
    grid.SortPairs(expected);
    cache.FindSlowPairs(grid, reach, still, anyStill, got);
    ASSERT_EQ(got, expected) << "step " << step;
    ASSERT_GT(expected.size(), 500u);
    served += cache.UsedList() ? 1 : 0;
  }
  EXPECT_GT(served, steps * 3 / 4);
}

// Balls that all jump every step end each list at once: the plain search
// serves in between, and the pairs are the search's all along.
TEST(PairCache, ShortLivedListsGiveWayToTheSearchAndTheSamePairs) {
  PairCache cache;
  BroadPhase grid;
  int served = 0;
  for (int step = 0; step < 40; ++step) {
    grid.Clear();
    for (uint32_t k = 0; k < 500; ++k) {
      const uint32_t i = 3 * k + 11 * uint32_t(step);
      grid.Add(k, k,
               glm::vec3(5.0f, 5.0f, 3.0f) *
                   glm::vec3(scenes::Jitter(i), scenes::Jitter(i + 1), scenes::Jitter(i + 2)),
               kRadius, 0, 0.6f);
    }
    grid.Build(1.1f);
    std::vector<float> reach(grid.Size(), kRadius + kGap);
    std::vector<uint8_t> still(grid.Size(), 0);
    std::vector<uint64_t> expected, got;
    grid.FindSlowPairs(reach, still, false, 0, uint32_t(grid.Size()), expected);
    grid.SortPairs(expected);
    cache.FindSlowPairs(grid, reach, still, false, got);
    ASSERT_EQ(got, expected) << "step " << step;
    served += cache.UsedList() ? 1 : 0;
  }
  EXPECT_LT(served, 20);
}

}  // namespace
}  // namespace md::physics
