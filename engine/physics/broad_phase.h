// Uniform grid over the dynamic spheres, filled by a counting sort each time
// it is built, so entries of one cell are contiguous and keep the order the
// spheres were added in. While the spheres' bounds hold few enough cells the
// grid is dense (cells of a row along x are neighbours in memory, so a row of
// three cells is one range); otherwise cells are hashed into a table.
#pragma once

#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/physics/geometry.h"

namespace md::physics {

struct GridSphere {
  float x, y, z, r;
};

class BroadPhase {
 public:
  void Clear();
  // Adds a sphere before Build(); `body` and `collider` are kept per entry.
  void Add(uint32_t body, uint32_t collider, glm::vec3 center, float radius, uint8_t layer,
           float friction);
  void Build(float cellSize);

  size_t Size() const { return spheres_.size(); }
  const GridSphere& Sphere(uint32_t e) const { return spheres_[e]; }
  uint32_t Body(uint32_t e) const { return bodies_[e]; }
  uint32_t ColliderOf(uint32_t e) const { return colliders_[e]; }
  uint8_t Layer(uint32_t e) const { return layers_[e]; }
  float Friction(uint32_t e) const { return frictions_[e]; }
  const Aabb& Bounds() const { return bounds_; }

  // Pairs of entries whose reach spheres (radius + margin, `reach` per entry)
  // overlap, in two parts: FindSlowPairs for the entries in [begin, end) that
  // reach at most half a cell (ranges can be searched side by side), and
  // FindFastPairs for the pairs with a fast sphere. Together they hold each
  // pair once. Pairs of two entries marked in `still` are left out, at no cost
  // for the still ones; `anyStill` says whether there are any.
  //
  // A pair is a key, (First << 32 | the second with flags), that depends only
  // on the two entries, which are still and which are fast, so that SortPairs
  // puts each part in one order whichever search found its pairs: slow pairs
  // by their moving entry (the lower of two moving ones), then the partners
  // above it, then the still ones below it (kBelow); fast pairs by their fast
  // entry (the lower of two fast ones), then the partner.
  // In a dense grid, FindSlowPairs gives its pairs sorted, each range's after
  // the ranges before.
  void FindSlowPairs(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                     bool anyStill, uint32_t begin, uint32_t end,
                     std::vector<uint64_t>& pairs) const;
  bool Dense() const { return dense_; }
  // The furthest a slow sphere reaches: half a cell.
  float SlowReach() const { return 0.5f * cellSize_; }
  // With `moves` (per entry, how far its centre moves this step), only pairs
  // whose distance is also within both radii, `gap` and their relative move.
  void FindFastPairs(const std::vector<float>& reach, const std::vector<glm::vec3>& moves,
                     float gap, std::vector<uint64_t>& pairs);
  void SortPairs(std::vector<uint64_t>& pairs);
  static constexpr uint32_t kBelow = 0x80000000u;
  static uint32_t First(uint64_t pair) { return uint32_t(pair >> 32); }
  static uint32_t Second(uint64_t pair) { return uint32_t(pair) & ~kBelow; }

  // Calls f(entry) for every entry whose centre lies in a cell that touches
  // [lo, hi].
  template <class F>
  void ForEachInBox(glm::vec3 lo, glm::vec3 hi, F&& f) const;

 private:
  struct Cell {
    int32_t x, y, z;
  };
  Cell CellOf(float x, float y, float z) const {
    return {int32_t(std::floor(x * invCell_)), int32_t(std::floor(y * invCell_)),
            int32_t(std::floor(z * invCell_))};
  }
  static uint64_t Key(Cell c) {
    return (uint64_t(uint32_t(c.x) & 0x1fffff) << 42) | (uint64_t(uint32_t(c.y) & 0x1fffff) << 21) |
           uint64_t(uint32_t(c.z) & 0x1fffff);
  }
  // Cells of a row along x take neighbouring slots, so that a row of cells
  // is one run of entries (two where the slots wrap around), as in a dense
  // grid; the row's own slot comes from y and z.
  static uint32_t RowHash(int32_t y, int32_t z) {
    return uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
  }
  uint32_t Hash(Cell c) const { return (RowHash(c.y, c.z) + uint32_t(c.x)) & mask_; }
  // The cell of a key's x, and whether a key lies in row (y, z).
  static int32_t KeyX(uint64_t key) { return int32_t(uint32_t(key >> 42) << 11) >> 11; }
  static uint64_t RowKey(int32_t y, int32_t z) {
    return (uint64_t(uint32_t(y) & 0x1fffff) << 21) | uint64_t(uint32_t(z) & 0x1fffff);
  }
  static constexpr uint64_t kRowBits = (uint64_t(1) << 42) - 1;
  uint32_t DenseSlot(Cell c) const {
    return uint32_t(c.x - origin_.x) +
           dims_.x * (uint32_t(c.y - origin_.y) + dims_.y * uint32_t(c.z - origin_.z));
  }
  uint32_t Slot(Cell c) const { return dense_ ? DenseSlot(c) : Hash(c); }
  uint32_t Begin(uint32_t slot) const { return slot ? start_[slot - 1] : 0; }
  // Calls f(entry) for the entries of cells x0..x1 (x0 <= x1) of row (y, z)
  // of a hashed grid.
  template <class F>
  void ForEachInHashedRow(int32_t y, int32_t z, int32_t x0, int32_t x1, F&& f) const;
  // Each row of dense cells in the box from cell a to cell b, clipped to the
  // dense block, as one range of entries: row(begin, end).
  template <class Row>
  void ForEachDenseRow(Cell a, Cell b, Row&& row) const;
  void FindPairsDense(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                      bool anyStill, uint32_t begin, uint32_t end,
                      std::vector<uint64_t>& pairs) const;
  void SearchFast(const std::vector<float>& reach, const std::vector<glm::vec3>& moves, float gap,
                  std::vector<uint64_t>& pairs) const;
  void FindPairsHashed(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                       bool anyStill, uint32_t begin, uint32_t end,
                       std::vector<uint64_t>& pairs) const;

  // Refills this grid with the entries of `fine` (entry e of `fine` is body
  // e here) in cells of `cellSize`.
  void BuildLevel(const BroadPhase& fine, float cellSize);
  // Build's work on the added entries; a level keeps only their spheres and
  // bodies.
  void Place(float cellSize);
  bool level_ = false;

  float cellSize_ = 1.1f;
  float invCell_ = 1.0f / 1.1f;
  uint32_t mask_ = 0;
  bool dense_ = false;
  Cell origin_{0, 0, 0};
  struct {
    uint32_t x, y, z;
  } dims_{1, 1, 1};
  Aabb bounds_{};
  // Added order.
  std::vector<GridSphere> added_;
  std::vector<uint32_t> addedBody_, addedCollider_;
  std::vector<uint8_t> addedLayer_, layers_;
  std::vector<float> addedFriction_, frictions_;
  // Sorted by cell.
  std::vector<GridSphere> spheres_;
  std::vector<uint32_t> bodies_, colliders_;
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> start_;  // per hash slot, one past the end
  std::vector<uint32_t> scratch_;
  std::vector<uint64_t> sorted_;  // SortPairs' buffer
  // A coarser grid over the same entries for fast spheres: level k has cells
  // 2^k times as wide, and a fast sphere looks at a few cells of the level
  // that suits its reach, however far it reaches. Levels above 0 are built
  // one after the other in the same grid.
  static constexpr int kLevels = 11;
  std::unique_ptr<BroadPhase> coarse_;
  std::vector<uint8_t> levelOf_;
};

template <class F>
void BroadPhase::ForEachInBox(glm::vec3 lo, glm::vec3 hi, F&& f) const {
  if (spheres_.empty()) return;
  // Clip to the occupied bounds: cells outside hold nothing.
  lo = glm::max(lo, bounds_.lo);
  hi = glm::min(hi, bounds_.hi);
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return;
  Cell a = CellOf(lo.x, lo.y, lo.z), b = CellOf(hi.x, hi.y, hi.z);
  uint64_t cells = uint64_t(b.x - a.x + 1) * uint64_t(b.y - a.y + 1) * uint64_t(b.z - a.z + 1);
  if (cells >= spheres_.size()) {
    // Fewer entries than cells: test them all.
    for (uint32_t e = 0; e < spheres_.size(); ++e) {
      const GridSphere& s = spheres_[e];
      Cell c = CellOf(s.x, s.y, s.z);
      if (c.x >= a.x && c.x <= b.x && c.y >= a.y && c.y <= b.y && c.z >= a.z && c.z <= b.z) f(e);
    }
    return;
  }
  if (dense_) {
    ForEachDenseRow(a, b, [&](uint32_t begin, uint32_t end) {
      for (uint32_t e = begin; e < end; ++e) f(e);
    });
    return;
  }
  for (int32_t z = a.z; z <= b.z; ++z)
    for (int32_t y = a.y; y <= b.y; ++y) ForEachInHashedRow(y, z, a.x, b.x, f);
}

template <class Row>
void BroadPhase::ForEachDenseRow(Cell a, Cell b, Row&& row) const {
  // Clipped to the dense block (the bounds' top face belongs to the cell
  // beyond it), each row of cells is one range of entries.
  const int32_t x0 = std::max(a.x, origin_.x), x1 = std::min(b.x, origin_.x + int32_t(dims_.x) - 1);
  const int32_t y0 = std::max(a.y, origin_.y), y1 = std::min(b.y, origin_.y + int32_t(dims_.y) - 1);
  const int32_t z0 = std::max(a.z, origin_.z), z1 = std::min(b.z, origin_.z + int32_t(dims_.z) - 1);
  if (x0 > x1 || y0 > y1 || z0 > z1) return;
  const uint32_t width = uint32_t(x1 - x0);
  const uint32_t* start = start_.data();
  for (int32_t z = z0; z <= z1; ++z) {
    uint32_t first = DenseSlot({x0, y0, z});
    for (int32_t y = y0; y <= y1; ++y, first += dims_.x)
      row(first ? start[first - 1] : 0, start[first + width]);
  }
}

template <class F>
void BroadPhase::ForEachInHashedRow(int32_t y, int32_t z, int32_t x0, int32_t x1, F&& f) const {
  // The row's cells are a run of slots (two where the slots wrap around); its
  // entries are those of the row's cells among them.
  const uint32_t width = uint32_t(x1 - x0);
  const uint32_t first = (RowHash(y, z) + uint32_t(x0)) & mask_;
  const uint32_t last = (first + width) & mask_;
  const uint64_t row = RowKey(y, z);
  auto scan = [&](uint32_t from, uint32_t to) {
    for (uint32_t e = from; e < to; ++e) {
      const uint64_t key = keys_[e];
      const int32_t x = KeyX(key);
      if ((key & kRowBits) == row && x >= x0 && x <= x1) f(e);
    }
  };
  if (width > mask_) {
    scan(0, start_[mask_]);  // the row covers every slot
  } else if (first <= last) {
    scan(Begin(first), start_[last]);
  } else {
    scan(Begin(first), start_[mask_]);
    scan(0, start_[last]);
  }
}

}  // namespace md::physics
