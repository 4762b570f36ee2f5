#include "engine/physics/broad_phase.h"

#include <algorithm>

namespace md::physics {

void BroadPhase::Clear() {
  added_.clear();
  addedBody_.clear();
  addedCollider_.clear();
}

void BroadPhase::Add(uint32_t body, uint32_t collider, glm::vec3 c, float radius) {
  added_.push_back({c.x, c.y, c.z, radius});
  addedBody_.push_back(body);
  addedCollider_.push_back(collider);
}

void BroadPhase::Build(float cellSize) {
  cellSize_ = cellSize;
  invCell_ = 1.0f / cellSize;
  const uint32_t n = uint32_t(added_.size());
  uint32_t slots = 64;
  while (slots < 2 * n) slots *= 2;
  mask_ = slots - 1;
  start_.assign(slots, 0);
  scratch_.resize(n);
  spheres_.resize(n);
  bodies_.resize(n);
  colliders_.resize(n);
  keys_.resize(n);
  if (n == 0) {
    bounds_ = {glm::vec3(0.0f), glm::vec3(0.0f)};
    return;
  }
  // 1. Hash every sphere's cell and count the slots.
  glm::vec3 lo(added_[0].x, added_[0].y, added_[0].z), hi = lo;
  for (uint32_t i = 0; i < n; ++i) {
    const GridSphere& s = added_[i];
    lo = glm::min(lo, glm::vec3(s.x, s.y, s.z));
    hi = glm::max(hi, glm::vec3(s.x, s.y, s.z));
    uint32_t h = Hash(CellOf(s.x, s.y, s.z));
    scratch_[i] = h;
    ++start_[h];
  }
  // Cells are whole: widen the bounds to the cells they touch.
  bounds_ = {glm::floor(lo * invCell_) * cellSize_, (glm::floor(hi * invCell_) + 1.0f) * cellSize_};
  // 2. Prefix sums give each slot its first entry.
  uint32_t sum = 0;
  for (uint32_t h = 0; h < slots; ++h) {
    uint32_t c = start_[h];
    start_[h] = sum;
    sum += c;
  }
  // 3. Place entries in added order; start_ ends one past each slot.
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t e = start_[scratch_[i]]++;
    const GridSphere& s = added_[i];
    spheres_[e] = s;
    bodies_[e] = addedBody_[i];
    colliders_[e] = addedCollider_[i];
    keys_[e] = Key(CellOf(s.x, s.y, s.z));
  }
}

void BroadPhase::FindPairs(const std::vector<float>& reach, std::vector<uint64_t>& pairs) const {
  pairs.clear();
  const uint32_t n = uint32_t(spheres_.size());
  const float slow = 0.5f * cellSize_;
  float maxReach = 0.0f;
  for (uint32_t e = 0; e < n; ++e) maxReach = std::max(maxReach, reach[e]);

  auto test = [&](uint32_t i, uint32_t j) {
    const GridSphere& a = spheres_[i];
    const GridSphere& b = spheres_[j];
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float r = reach[i] + reach[j];
    if (dx * dx + dy * dy + dz * dz < r * r) pairs.push_back(uint64_t(i) << 32 | j);
  };

  // Forward half of the 26 neighbours: every slow pair is found from one side.
  static const int kHalf[13][3] = {{1, 0, 0},  {-1, 1, 0}, {0, 1, 0},  {1, 1, 0},  {-1, -1, 1},
                                   {0, -1, 1}, {1, -1, 1}, {-1, 0, 1}, {0, 0, 1},  {1, 0, 1},
                                   {-1, 1, 1}, {0, 1, 1},  {1, 1, 1}};
  for (uint32_t i = 0; i < n; ++i) {
    const GridSphere& s = spheres_[i];
    if (reach[i] > slow) continue;
    Cell c = CellOf(s.x, s.y, s.z);
    uint32_t h = Hash(c);
    uint64_t key = keys_[i];
    for (uint32_t j = i + 1, end = start_[h]; j < end; ++j)
      if (keys_[j] == key && reach[j] <= slow) test(i, j);
    for (const auto& d : kHalf) {
      Cell o{c.x + d[0], c.y + d[1], c.z + d[2]};
      uint32_t ho = Hash(o);
      uint64_t ko = Key(o);
      for (uint32_t j = ho ? start_[ho - 1] : 0, end = start_[ho]; j < end; ++j)
        if (keys_[j] == ko && reach[j] <= slow) test(i, j);
    }
  }
  // Fast spheres search as far as they reach; pairs of two fast ones are kept
  // from the lower entry.
  for (uint32_t i = 0; i < n; ++i) {
    if (reach[i] <= slow) continue;
    const GridSphere& s = spheres_[i];
    float r = reach[i] + maxReach;
    glm::vec3 p(s.x, s.y, s.z);
    ForEachInBox(p - glm::vec3(r), p + glm::vec3(r), [&](uint32_t j) {
      if (j == i) return;
      if (reach[j] > slow && j < i) return;
      test(i, j);
    });
  }
}

}  // namespace md::physics
