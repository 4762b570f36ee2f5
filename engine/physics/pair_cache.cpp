#include "engine/physics/pair_cache.h"

#include <algorithm>

namespace md::physics {

namespace {

// A list made again within this many calls did not pay for itself.
constexpr int kShortLife = 3;
// The longest the plain search serves before a list is tried again.
constexpr int kMostWait = 32;
// Room left for rounding in the skin test: a pair the list leaves out stays
// this much beyond the search's reach, far more than the search's rounding.
constexpr float kSlack = 1e-5f;

}  // namespace

void PairCache::FindSlowPairs(BroadPhase& grid, const std::vector<float>& reach,
                              const std::vector<uint8_t>& still, bool anyStill,
                              std::vector<uint64_t>& pairs) {
  const uint32_t n = uint32_t(grid.Size());
  used_ = false;
  if (valid_ && !stale_ && Holds(grid, reach)) {
    ++age_;
  } else {
    if (valid_) {
      // The list ends: one that served only a few calls makes the plain
      // search serve a while, longer after each such list.
      backoff_ = age_ < kShortLife ? std::min(std::max(1, 2 * backoff_), kMostWait) : 0;
      wait_ = backoff_;
      valid_ = false;
    }
    stale_ = false;
    if (wait_ > 0 || n == 0) {
      wait_ = std::max(wait_ - 1, 0);
      grid.FindSlowPairs(reach, still, anyStill, 0, n, pairs);
      grid.SortPairs(pairs);
      return;
    }
    Build(grid, reach);
    valid_ = true;
    age_ = 0;
  }
  used_ = true;
  Filter(grid, reach, still, pairs);
  grid.SortPairs(pairs);
}

// Every entry's body is one the list was made for (as many entries as then),
// and every slow sphere is within its skin.
bool PairCache::Holds(const BroadPhase& grid, const std::vector<float>& reach) {
  const uint32_t n = uint32_t(grid.Size());
  if (n != size_) return false;
  const float slow = grid.SlowReach();
  const Anchor* anchors = anchors_.data();
  const uint32_t slots = uint32_t(anchors_.size());
  uint32_t* entry = entry_.data();
  for (uint32_t e = 0; e < n; ++e) {
    const uint32_t b = grid.Body(e);
    if (b >= slots) return false;
    const Anchor& a = anchors[b];
    if (a.build != build_) return false;
    entry[b] = e;
    const float r = reach[e];
    if (r > slow) continue;  // fast now: the fast search's
    const float room = a.budget - r - kSlack;
    if (room < 0.0f) return false;  // also a sphere fast at the build
    const GridSphere& s = grid.Sphere(e);
    const float dx = s.x - a.x, dy = s.y - a.y, dz = s.z - a.z;
    if (dx * dx + dy * dy + dz * dz > room * room) return false;
  }
  return true;
}

namespace {
// Candidates a sphere is given room for before a list is rebuilt: a packed
// pile gives each about six within its skin.
constexpr size_t kRoomPerSphere = 8;

template <class T>
void Reserve(std::vector<T>& v, size_t n) {
  if (v.capacity() < n) v.reserve(n);
}
}  // namespace

// The candidates: the search's pairs at each slow sphere's reach plus the
// skin (at most a slow reach), with no sphere taken as still.
void PairCache::Build(BroadPhase& grid, const std::vector<float>& reach) {
  const uint32_t n = uint32_t(grid.Size());
  const float slow = grid.SlowReach();
  // Room for a crowd a little larger than this one, with a generous count of
  // candidates a sphere, so a list rebuilt in steady play allocates nothing.
  Reserve(budget_, n + n / 2);
  Reserve(none_, n + n / 2);
  Reserve(found_, kRoomPerSphere * (n + n / 2));
  Reserve(candidates_, kRoomPerSphere * (n + n / 2));
  budget_.resize(n);
  none_.assign(n, 0);
  uint32_t slots = 0;
  for (uint32_t e = 0; e < n; ++e) {
    const float r = reach[e];
    budget_[e] = r <= slow ? std::min(r + kSkin, slow) : r;
    slots = std::max(slots, grid.Body(e) + 1);
  }
  grid.FindSlowPairs(budget_, none_, false, 0, n, found_);
  grid.SortPairs(found_);
  candidates_.resize(found_.size());
  for (size_t k = 0; k < found_.size(); ++k)
    candidates_[k] = uint64_t(grid.Body(BroadPhase::First(found_[k]))) << 32 |
                     grid.Body(BroadPhase::Second(found_[k]));
  ++build_;
  if (anchors_.size() < slots) anchors_.resize(slots, Anchor{0, 0, 0, -1.0f, 0});
  if (entry_.size() < slots) entry_.resize(slots, 0);
  for (uint32_t e = 0; e < n; ++e) {
    const GridSphere& s = grid.Sphere(e);
    const uint32_t b = grid.Body(e);
    anchors_[b] = {s.x, s.y, s.z, reach[e] <= slow ? budget_[e] : -1.0f, build_};
    entry_[b] = e;
  }
  size_ = n;
}

// The candidates that pass the search's own test, keyed as the search keys
// them (see BroadPhase::FindSlowPairs): two moving spheres by the lower entry;
// a moving one and a still one by the moving one, kBelow marking a still
// partner below it; two still ones not at all.
void PairCache::Filter(const BroadPhase& grid, const std::vector<float>& reach,
                       const std::vector<uint8_t>& still, std::vector<uint64_t>& pairs) const {
  const float slow = grid.SlowReach();
  pairs.resize(candidates_.size());
  uint64_t* out = pairs.data();
  const uint32_t* entry = entry_.data();
  for (uint64_t c : candidates_) {
    const uint32_t i = entry[uint32_t(c >> 32)], j = entry[uint32_t(c)];
    const GridSphere& a = grid.Sphere(i);
    const GridSphere& b = grid.Sphere(j);
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float ri = reach[i], rj = reach[j], r = ri + rj;
    const bool si = still[i] != 0, sj = still[j] != 0;
    const bool hit =
        (dx * dx + dy * dy + dz * dz < r * r) & (ri <= slow) & (rj <= slow) & !(si & sj);
    const uint32_t lo = std::min(i, j), hi = std::max(i, j);
    uint64_t key = uint64_t(lo) << 32 | hi;
    if (si | sj) {
      const uint32_t moving = si ? j : i, rest = si ? i : j;
      key = uint64_t(moving) << 32 | (rest < moving ? BroadPhase::kBelow | rest : rest);
    }
    *out = key;
    out += hit;
  }
  pairs.resize(size_t(out - pairs.data()));
}

}  // namespace md::physics
