#include "engine/physics/broad_phase.h"

#include <algorithm>
#include <type_traits>

#include "engine/physics/simd.h"

namespace md::physics {

namespace {

// Sizes a buffer for n values, growing its room by at least half each time
// it must grow, so that a count creeping up step by step (the cells of a
// grid whose balls spread out) does not allocate every step.
template <class T>
void Fit(std::vector<T>& v, size_t n, T value) {
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
  v.assign(n, value);
}

// As Fit, keeping the values already there (the caller writes them all).
template <class T>
void Room(std::vector<T>& v, size_t n) {
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
  v.resize(n);
}

}  // namespace

void BroadPhase::Clear() {
  added_.clear();
  addedBody_.clear();
  addedCollider_.clear();
  addedLayer_.clear();
  addedFriction_.clear();
}

void BroadPhase::Add(uint32_t body, uint32_t collider, glm::vec3 c, float radius, uint8_t layer,
                     float friction) {
  addedLayer_.push_back(layer);
  addedFriction_.push_back(friction);
  added_.push_back({c.x, c.y, c.z, radius});
  addedBody_.push_back(body);
  addedCollider_.push_back(collider);
}

void BroadPhase::Build(float cellSize) {
  level_ = false;
  Place(cellSize);
}

void BroadPhase::Place(float cellSize) {
  cellSize_ = cellSize;
  invCell_ = 1.0f / cellSize;
  const uint32_t n = uint32_t(added_.size());
  scratch_.resize(n);
  spheres_.resize(n);
  bodies_.resize(n);
  if (!level_) {
    colliders_.resize(n);
    layers_.resize(n);
    frictions_.resize(n);
  }
  keys_.resize(n);
  if (n == 0) {
    bounds_ = {glm::vec3(0.0f), glm::vec3(0.0f)};
    dense_ = false;
    mask_ = 0;
    start_.assign(1, 0);
    return;
  }
  // 1. Bounds of the centres, widened to whole cells; dense when they hold
  // few enough cells.
  glm::vec3 lo(added_[0].x, added_[0].y, added_[0].z), hi = lo;
  for (const GridSphere& s : added_) {
    lo = glm::min(lo, glm::vec3(s.x, s.y, s.z));
    hi = glm::max(hi, glm::vec3(s.x, s.y, s.z));
  }
  origin_ = CellOf(lo.x, lo.y, lo.z);
  Cell top = CellOf(hi.x, hi.y, hi.z);
  bounds_ = {glm::vec3(origin_.x, origin_.y, origin_.z) * cellSize_,
             glm::vec3(top.x + 1, top.y + 1, top.z + 1) * cellSize_};
  uint64_t cells = uint64_t(top.x - origin_.x + 1) * uint64_t(top.y - origin_.y + 1) *
                   uint64_t(top.z - origin_.z + 1);
  uint32_t slots;
  dense_ = cells <= std::max<uint64_t>(16ull * n, 4096ull);
  if (dense_) {
    dims_ = {uint32_t(top.x - origin_.x + 1), uint32_t(top.y - origin_.y + 1),
             uint32_t(top.z - origin_.z + 1)};
    slots = uint32_t(cells);
  } else {
    slots = 64;
    while (slots < 2 * n) slots *= 2;
    mask_ = slots - 1;
  }
  // 2. Count the entries of each slot.
  // Room for the most cells a dense grid of this many entries can have, so
  // that a grid growing from step to step allocates once.
  if (slots > start_.capacity()) start_.reserve(std::max<uint64_t>({slots, 16ull * n, 4096ull}));
  start_.assign(slots, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const GridSphere& s = added_[i];
    uint32_t slot = Slot(CellOf(s.x, s.y, s.z));
    scratch_[i] = slot;
    ++start_[slot];
  }
  // 3. Prefix sums give each slot its first entry.
  uint32_t sum = 0;
  for (uint32_t h = 0; h < slots; ++h) {
    uint32_t c = start_[h];
    start_[h] = sum;
    sum += c;
  }
  // 4. Place entries in added order; start_ ends one past each slot.
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t e = start_[scratch_[i]]++;
    const GridSphere& s = added_[i];
    spheres_[e] = s;
    bodies_[e] = addedBody_[i];
    if (!level_) {
      colliders_[e] = addedCollider_[i];
      layers_[e] = addedLayer_[i];
      frictions_[e] = addedFriction_[i];
    }
    keys_[e] = Key(CellOf(s.x, s.y, s.z));
  }
}

void BroadPhase::FindSlowPairs(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                               bool anyStill, uint32_t begin, uint32_t end,
                               std::vector<uint64_t>& pairs) const {
  pairs.clear();
  if (dense_)
    FindPairsDense(reach, still, anyStill, begin, end, pairs);
  else
    FindPairsHashed(reach, still, anyStill, begin, end, pairs);
}

void BroadPhase::BuildLevel(const BroadPhase& fine, float cellSize) {
  const uint32_t n = uint32_t(fine.spheres_.size());
  Fit(added_, n, GridSphere{});
  std::copy(fine.spheres_.begin(), fine.spheres_.end(), added_.begin());
  Room(addedBody_, n);
  for (uint32_t e = 0; e < n; ++e) addedBody_[e] = e;
  // A level's entries are only ever searched: no colliders, layers or
  // frictions.
  level_ = true;
  Place(cellSize);
}

void BroadPhase::FindFastPairs(const std::vector<float>& reach, const std::vector<glm::vec3>& moves,
                               float gap, std::vector<uint64_t>& pairs) {
  pairs.clear();
  const uint32_t n = uint32_t(spheres_.size());
  const float slow = 0.5f * cellSize_;
  // A fast sphere searches twice its own reach: every partner that reaches
  // no further than it does lies within. A pair of two fast ones is kept from
  // the one that reaches further (the lower entry on a tie); a slow partner
  // never searches. A still entry is never fast.
  // Each searches the level whose cells suit its box (level 0 is this grid):
  // three to five cells a side in a hashed grid, where each cell is a
  // look-up, up to nine in a dense one, where a row of cells is one range.
  // A coarser level is built over every entry, so a level that only a few
  // spheres would search is not built: they search this grid's cells
  // instead, while those are fewer than a few for each entry.
  const float fit = dense_ ? 2.0f : 1.0f;
  const bool relative = !moves.empty();
  Room(levelOf_, n);
  uint32_t needed = 0;
  uint64_t fineCells[kLevels] = {};
  for (uint32_t i = 0; i < n; ++i) {
    if (reach[i] <= slow) continue;
    int k = 0;
    while (k + 1 < kLevels && cellSize_ * float(1u << (k + 1)) * fit <= 2.0f * reach[i]) ++k;
    levelOf_[i] = uint8_t(k);
    needed |= 1u << k;
    if (k > 0) {
      const uint64_t side = uint64_t(std::min(4.0f * reach[i] * invCell_, 1e4f)) + 2;
      fineCells[k] += side * side * side;
    }
  }
  if (!needed) return;
  constexpr uint64_t kCellsPerEntry = 4;  // about what building a level costs an entry
  uint32_t demoted = 0;
  for (int k = 1; k < kLevels; ++k)
    if ((needed >> k & 1u) && fineCells[k] <= kCellsPerEntry * n) demoted |= 1u << k;
  if (demoted) {
    for (uint32_t i = 0; i < n; ++i)
      if (reach[i] > slow && (demoted >> levelOf_[i] & 1u)) levelOf_[i] = 0;
    needed = (needed & ~demoted) | 1u;
  }
  for (int k = 0; k < kLevels; ++k) {
    if (!(needed >> k & 1u)) continue;
    if (k > 0) {
      if (!coarse_) coarse_ = std::make_unique<BroadPhase>();
      coarse_->BuildLevel(*this, cellSize_ * float(1u << k));
    }
    const BroadPhase& level = k > 0 ? *coarse_ : *this;
    if (k == 0) {
      SearchFast(reach, moves, gap, pairs);
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const float ri = reach[i];
      if (ri <= slow || levelOf_[i] != k) continue;
      const GridSphere& s = spheres_[i];
      glm::vec3 p(s.x, s.y, s.z);
      level.ForEachInBox(p - glm::vec3(2.0f * ri), p + glm::vec3(2.0f * ri), [&](uint32_t c) {
        const uint32_t j = k > 0 ? level.Body(c) : c;
        const float rj = reach[j];
        if (j == i || (rj > slow && (rj > ri || (rj == ri && j < i)))) return;
        const GridSphere& b = spheres_[j];
        float dx = b.x - s.x, dy = b.y - s.y, dz = b.z - s.z;
        float rr = ri + rj, d2 = dx * dx + dy * dy + dz * dz;
        if (d2 >= rr * rr) return;
        if (relative) {
          // Two spheres moving alike reach far but come no closer: the gap
          // must close by their motion relative to each other. A touch of
          // slack keeps every pair whose gap can close, rounding and all.
          glm::vec3 u = moves[j] - moves[i];
          float most = (s.r + b.r + gap + std::sqrt(glm::dot(u, u))) * 1.00001f + 1e-5f;
          if (d2 >= most * most) return;
        }
        pairs.push_back(rj > slow && j < i ? uint64_t(j) << 32 | i : uint64_t(i) << 32 | j);
      });
    }
  }
}

// The fast spheres of level 0: each box's rows of cells are ranges of
// entries (a dense grid's row is one range; a hashed grid's is a run of slots,
// whose entries are kept where they are the row's), tested four at a time
// without a branch (the test of the search above, each condition as it states
// it, the same operations in the same order), the pairs written into room
// made for every candidate. The pairs are the same; only their order may
// differ, and SortPairs orders them.
void BroadPhase::SearchFast(const std::vector<float>& reach, const std::vector<glm::vec3>& moves,
                            float gap, std::vector<uint64_t>& pairs) const {
  const uint32_t n = uint32_t(spheres_.size());
  const float slow = 0.5f * cellSize_;
  const bool relative = !moves.empty();
  const uint32_t* start = start_.data();
  const uint64_t* keys = keys_.data();
  const float* reaches = reach.data();
  const GridSphere* spheres = spheres_.data();
  using simd::f4, simd::i4, simd::Load, simd::Splat, simd::Sqrt, simd::Transpose;
  size_t found = pairs.size();
  for (uint32_t i = 0; i < n; ++i) {
    const float ri = reach[i];
    if (ri <= slow || levelOf_[i] != 0) continue;
    const GridSphere s = spheres[i];
    const glm::vec3 p(s.x, s.y, s.z), mi = relative ? moves[i] : glm::vec3(0.0f);
    glm::vec3 lo = glm::max(p - glm::vec3(2.0f * ri), bounds_.lo);
    glm::vec3 hi = glm::min(p + glm::vec3(2.0f * ri), bounds_.hi);
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) continue;
    const Cell a = CellOf(lo.x, lo.y, lo.z), b = CellOf(hi.x, hi.y, hi.z);
    // The entries [from, to); in a hashed grid only those of row `row`
    // between columns x0 and x1.
    auto range = [&](auto hashed, uint32_t from, uint32_t to, uint64_t row, int32_t x0,
                     int32_t x1) {
      if (from >= to) return;
      if (pairs.size() < found + (to - from) + 3) pairs.resize(found + (to - from) + 64);
      uint64_t* out = pairs.data() + found;
      uint64_t* const begin = out;
      for (uint32_t j = from; j < to; j += 4) {
        // Four candidates, the last repeated past the range's end and
        // masked out.
        uint32_t js[4];
        for (uint32_t l = 0; l < 4; ++l) js[l] = std::min(j + l, to - 1);
        f4 cx = Load(&spheres[js[0]].x), cy = Load(&spheres[js[1]].x), cz = Load(&spheres[js[2]].x),
           cr = Load(&spheres[js[3]].x);
        Transpose(cx, cy, cz, cr);
        const f4 rj = {reaches[js[0]], reaches[js[1]], reaches[js[2]], reaches[js[3]]};
        const f4 dx = cx - Splat(s.x), dy = cy - Splat(s.y), dz = cz - Splat(s.z);
        const f4 rr = Splat(ri) + rj, d2 = (dx * dx + dy * dy) + dz * dz;
        const i4 jv = {int32_t(j), int32_t(j + 1), int32_t(j + 2), int32_t(j + 3)};
        const i4 iv = {int32_t(i), int32_t(i), int32_t(i), int32_t(i)};
        const i4 fastJ = rj > Splat(slow);
        const i4 skip = (jv == iv) | (fastJ & ((rj > Splat(ri)) | ((rj == Splat(ri)) & (jv < iv))));
        i4 hit =
            ~skip & (d2 < rr * rr) & (jv < i4{int32_t(to), int32_t(to), int32_t(to), int32_t(to)});
        if constexpr (decltype(hashed)::value) {
          i4 mine;
          for (uint32_t l = 0; l < 4; ++l) {
            const uint64_t key = keys[js[l]];
            const int32_t x = KeyX(key);
            mine[l] = -int32_t(((key & kRowBits) == row) & (x >= x0) & (x <= x1));
          }
          hit = hit & mine;
        }
        if (relative) {
          const glm::vec3 &m0 = moves[js[0]], &m1 = moves[js[1]], &m2 = moves[js[2]],
                          &m3 = moves[js[3]];
          const f4 ux = f4{m0.x, m1.x, m2.x, m3.x} - Splat(mi.x),
                   uy = f4{m0.y, m1.y, m2.y, m3.y} - Splat(mi.y),
                   uz = f4{m0.z, m1.z, m2.z, m3.z} - Splat(mi.z);
          const f4 most = ((Splat(s.r) + cr + Splat(gap)) + Sqrt((ux * ux + uy * uy) + uz * uz)) *
                              Splat(1.00001f) +
                          Splat(1e-5f);
          hit = hit & (d2 < most * most);
        }
        for (uint32_t l = 0; l < 4; ++l) {
          const uint32_t c = j + l;
          *out = fastJ[l] && c < i ? uint64_t(c) << 32 | i : uint64_t(i) << 32 | c;
          out += hit[l] & 1;
        }
      }
      found += size_t(out - begin);
    };
    if (dense_) {
      ForEachDenseRow(a, b, [&](uint32_t begin, uint32_t end) {
        range(std::false_type(), begin, end, 0, 0, 0);
      });
      continue;
    }
    const uint64_t cells =
        uint64_t(b.x - a.x + 1) * uint64_t(b.y - a.y + 1) * uint64_t(b.z - a.z + 1);
    if (cells >= n) {
      // Fewer entries than cells: every entry, kept where its cell is in the
      // box (ForEachInBox's test, the same entries).
      for (uint32_t j = 0; j < n; ++j) {
        const GridSphere& c = spheres[j];
        const Cell e = CellOf(c.x, c.y, c.z);
        if (e.x >= a.x && e.x <= b.x && e.y >= a.y && e.y <= b.y && e.z >= a.z && e.z <= b.z)
          range(std::false_type(), j, j + 1, 0, 0, 0);
      }
      continue;
    }
    const uint32_t width = uint32_t(b.x - a.x);
    for (int32_t z = a.z; z <= b.z; ++z)
      for (int32_t y = a.y; y <= b.y; ++y) {
        // ForEachInHashedRow's slots.
        const uint32_t first = (RowHash(y, z) + uint32_t(a.x)) & mask_;
        const uint32_t last = (first + width) & mask_;
        const uint64_t row = RowKey(y, z);
        if (width > mask_) {
          range(std::true_type(), 0, start[mask_], row, a.x, b.x);
        } else if (first <= last) {
          range(std::true_type(), Begin(first), start[last], row, a.x, b.x);
        } else {
          range(std::true_type(), Begin(first), start[mask_], row, a.x, b.x);
          range(std::true_type(), 0, start[last], row, a.x, b.x);
        }
      }
  }
  pairs.resize(found);
}

void BroadPhase::SortPairs(std::vector<uint64_t>& pairs) {
  // The slow search of a dense grid finds its pairs in this order.
  if (std::is_sorted(pairs.begin(), pairs.end())) return;
  // Counting sort by the lower entry, then an insertion pass orders the few
  // pairs of each entry by the higher one.
  const uint32_t n = uint32_t(spheres_.size());
  Fit(scratch_, n + 1, 0u);
  for (uint64_t p : pairs) ++scratch_[uint32_t(p >> 32) + 1];
  for (uint32_t e = 1; e <= n; ++e) scratch_[e] += scratch_[e - 1];
  Room(sorted_, pairs.size());
  for (uint64_t p : pairs) sorted_[scratch_[uint32_t(p >> 32)]++] = p;
  for (size_t k = 1; k < sorted_.size(); ++k) {
    const uint64_t p = sorted_[k];
    size_t m = k;
    for (; m > 0 && sorted_[m - 1] > p; --m) sorted_[m] = sorted_[m - 1];
    sorted_[m] = p;
  }
  std::copy(sorted_.begin(), sorted_.end(), pairs.begin());
}

// Slow spheres reach at most half a cell, so a pair sits in one cell or in
// neighbouring ones: each moving sphere looks at the rest of its cell and the
// forward half of its neighbours, as five ranges, and at the backward half
// for still spheres only (those do not look themselves).
void BroadPhase::FindPairsDense(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                                bool anyStill, uint32_t begin, uint32_t end,
                                std::vector<uint64_t>& pairs) const {
  const float slow = 0.5f * cellSize_;
  const int32_t nx = int32_t(dims_.x), ny = int32_t(dims_.y), nz = int32_t(dims_.z);
  static const int kRows[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  // Each sphere's ranges are gathered first; the pairs are then written
  // without a branch into room made for every candidate, and the list is cut
  // back to what was found.
  size_t found = pairs.size();
  struct Range {
    uint32_t from, to;
  };
  for (uint32_t i = begin; i < end; ++i) {
    const float ri = reach[i];
    if (ri > slow || still[i]) continue;
    const GridSphere a = spheres_[i];
    Cell c = CellOf(a.x, a.y, a.z);
    int32_t x = c.x - origin_.x, y = c.y - origin_.y, z = c.z - origin_.z;
    uint32_t slot = uint32_t(x + nx * (y + ny * z));
    uint32_t xlo = uint32_t(x > 0 ? x - 1 : 0), xhi = uint32_t(x + 1 < nx ? x + 1 : x);
    Range ranges[10];
    int forward = 0, count = 0;
    uint32_t candidates = 0;
    auto add = [&](uint32_t from, uint32_t to) {
      if (from >= to) return;
      ranges[count++] = {from, to};
      candidates += to - from;
    };
    // The rest of this cell and the next one along x; rows of three cells
    // above and behind.
    add(i + 1, start_[x + 1 < nx ? slot + 1 : slot]);
    for (const auto& d : kRows) {
      int32_t yy = y + d[0], zz = z + d[1];
      if (yy < 0 || yy >= ny || zz >= nz) continue;
      uint32_t row = uint32_t(nx * (yy + ny * zz));
      add(Begin(row + xlo), start_[row + xhi]);
    }
    forward = count;
    // The mirror half, below i, for still neighbours, in ascending order too.
    if (anyStill) {
      for (int k = 3; k >= 0; --k) {
        int32_t yy = y - kRows[k][0], zz = z - kRows[k][1];
        if (yy < 0 || yy >= ny || zz < 0) continue;
        uint32_t row = uint32_t(nx * (yy + ny * zz));
        add(Begin(row + xlo), start_[row + xhi]);
      }
      add(Begin(x > 0 ? slot - 1 : slot), i);
    }
    if (!candidates) continue;
    if (pairs.size() < found + candidates) pairs.resize(found + candidates);
    uint64_t* out = pairs.data() + found;
    uint64_t* const first = out;
    for (int k = 0; k < count; ++k) {
      const bool mirror = k >= forward;
      for (uint32_t j = ranges[k].from; j < ranges[k].to; ++j) {
        const GridSphere& b = spheres_[j];
        float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        float rj = reach[j], r = ri + rj;
        bool hit =
            (dx * dx + dy * dy + dz * dz < r * r) & (rj <= slow) & (!mirror | (still[j] != 0));
        *out = uint64_t(i) << 32 | (mirror ? kBelow | j : j);
        out += hit;
      }
    }
    found += size_t(out - first);
  }
  pairs.resize(found);
}

void BroadPhase::FindPairsHashed(const std::vector<float>& reach, const std::vector<uint8_t>& still,
                                 bool anyStill, uint32_t begin, uint32_t end,
                                 std::vector<uint64_t>& pairs) const {
  const float slow = 0.5f * cellSize_;
  auto test = [&](uint32_t i, uint32_t j) {
    const GridSphere& a = spheres_[i];
    const GridSphere& b = spheres_[j];
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float r = reach[i] + reach[j];
    if (dx * dx + dy * dy + dz * dz < r * r)
      pairs.push_back(still[j] ? uint64_t(i) << 32 | (j < i ? kBelow | j : j)
                      : i < j  ? uint64_t(i) << 32 | j
                               : uint64_t(j) << 32 | i);
  };
  // The forward half of the neighbours as in a dense grid: the next cell
  // along x, and rows of three cells above and behind; each row is one run
  // of slots.
  static const int kRows[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (uint32_t i = begin; i < end; ++i) {
    const GridSphere& s = spheres_[i];
    if (reach[i] > slow || still[i]) continue;
    Cell c = CellOf(s.x, s.y, s.z);
    uint32_t h = Hash(c);
    uint64_t key = keys_[i];
    for (uint32_t j = i + 1, end = start_[h]; j < end; ++j)
      if (keys_[j] == key && reach[j] <= slow) test(i, j);
    for (uint32_t j = Begin(h); j < i; ++j)
      if (keys_[j] == key && still[j]) test(i, j);
    auto forward = [&](uint32_t j) {
      if (reach[j] <= slow) test(i, j);
    };
    ForEachInHashedRow(c.y, c.z, c.x + 1, c.x + 1, forward);
    for (const auto& d : kRows)
      ForEachInHashedRow(c.y + d[0], c.z + d[1], c.x - 1, c.x + 1, forward);
    if (!anyStill) continue;
    // The mirror half, for still neighbours only (those do not look).
    auto mirror = [&](uint32_t j) {
      if (still[j]) test(i, j);
    };
    ForEachInHashedRow(c.y, c.z, c.x - 1, c.x - 1, mirror);
    for (const auto& d : kRows)
      ForEachInHashedRow(c.y - d[0], c.z - d[1], c.x - 1, c.x + 1, mirror);
  }
}

}  // namespace md::physics
