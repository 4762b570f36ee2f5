#include "engine/physics/broad_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/scenes.h"

namespace md::physics {
namespace {

struct Ball {
  glm::vec3 p;
  float reach;
};

// Every pair whose reach spheres overlap, by brute force, as the grid's keys
// in the grid's order: pairs of slow spheres, then pairs with a fast one;
// still pairs left out.
std::vector<uint64_t> BruteForce(const BroadPhase& grid, const std::vector<float>& reach,
                                 const std::vector<uint8_t>& still) {
  const float slow = 0.55f;
  std::vector<uint64_t> slowPairs, fastPairs;
  for (uint32_t i = 0; i < grid.Size(); ++i)
    for (uint32_t j = i + 1; j < grid.Size(); ++j) {
      const GridSphere &a = grid.Sphere(i), &b = grid.Sphere(j);
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z, r = reach[i] + reach[j];
      if (dx * dx + dy * dy + dz * dz >= r * r || (still[i] && still[j])) continue;
      if (reach[i] > slow || reach[j] > slow)
        fastPairs.push_back(reach[i] > slow ? uint64_t(i) << 32 | j : uint64_t(j) << 32 | i);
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

// Balls in a box of `size`, a few of them still, some fast (up to `fastest`
// units of reach) and one far out that stretches the grid's bounds.
std::vector<Ball> Scatter(uint32_t n, glm::vec3 size, float fastest, uint32_t seed) {
  std::vector<Ball> balls;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = seed * 7919u + 3u * k;
    glm::vec3 p =
        0.5f * size * glm::vec3(scenes::Jitter(i), scenes::Jitter(i + 1), scenes::Jitter(i + 2));
    float u = 0.5f * (scenes::Jitter(i + 3 * n) + 1.0f);
    // Most barely move; one in four reaches far, a few very far.
    float reach = 0.52f;
    if (k % 4 == 1) reach += u * 1.5f;
    if (k % 29 == 3) reach += u * fastest;
    balls.push_back({p, reach});
  }
  return balls;
}

std::vector<uint64_t> Search(BroadPhase& grid, const std::vector<float>& reach,
                             const std::vector<uint8_t>& still, uint32_t parts) {
  const bool anyStill = std::find(still.begin(), still.end(), 1) != still.end();
  std::vector<uint64_t> all, part, fast;
  const uint32_t n = uint32_t(grid.Size());
  for (uint32_t k = 0; k < parts; ++k) {
    grid.FindSlowPairs(reach, still, anyStill, n * k / parts, n * (k + 1) / parts, part);
    all.insert(all.end(), part.begin(), part.end());
  }
  grid.SortPairs(all);
  grid.FindFastPairs(reach, {}, 0.0f, fast);
  grid.SortPairs(fast);
  all.insert(all.end(), fast.begin(), fast.end());
  return all;
}

TEST(BroadPhase, FindsEveryPairOnceInOneOrderWhateverTheGridAndTheSplit) {
  struct Case {
    const char* name;
    glm::vec3 size;
    float fastest;
    glm::vec3 far;  // a ball far out: a large box of cells makes the grid hashed
  };
  const Case cases[] = {
      {"packed, dense", {10, 12, 6}, 4.0f, {0, 0, 0}},
      {"sparse and tall, hashed", {30, 400, 4}, 40.0f, {0, 5000, 0}},
      {"a few very fast ones", {20, 20, 20}, 300.0f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Ball> balls = Scatter(900, c.size, c.fastest, 1);
    if (c.far != glm::vec3(0.0f)) balls.push_back({c.far, 0.52f});
    BroadPhase grid;
    for (uint32_t k = 0; k < balls.size(); ++k) grid.Add(k, k, balls[k].p, 0.5f, 0, 0.6f);
    grid.Build(1.1f);
    // Reach and stillness follow the entries: entry e holds body Body(e).
    std::vector<float> reach(grid.Size());
    std::vector<uint8_t> still(grid.Size());
    for (uint32_t e = 0; e < grid.Size(); ++e) {
      reach[e] = balls[grid.Body(e)].reach;
      still[e] = reach[e] <= 0.52f && grid.Body(e) % 5 == 0;
    }
    const std::vector<uint64_t> expected = BruteForce(grid, reach, still);
    ASSERT_GT(expected.size(), 100u);
    for (uint32_t parts : {1u, 3u, 7u}) EXPECT_EQ(Search(grid, reach, still, parts), expected);
  }
}

}  // namespace
}  // namespace md::physics
