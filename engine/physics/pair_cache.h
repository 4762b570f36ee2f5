// The slow sphere pairs of the grid, kept from step to step as a list of
// candidates found with a skin: each slow sphere's reach grown by a little
// (never past the half cell a slow sphere may reach). While every slow sphere
// stays within its skin (its move since the list was made plus its reach now
// no more than its reach then plus the skin), every pair the grid's search
// would find is on the list, and a pass over the list with the search's own
// test finds exactly the pairs the search would, keyed as it keys them. Once a
// sphere leaves its skin, or the spheres are not the list's, the list is made
// again.
//
// A list that has to be made again within a few steps (balls pouring in) costs
// more than the search it saves, so after such a list the plain search serves
// a while, twice as long after each short-lived list, before a list is tried
// again. Either way the pairs are the same: which path ran changes no bit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/broad_phase.h"

namespace md::physics {

class PairCache {
 public:
  // The skin: how much further than its reach a slow sphere's candidates are
  // taken.
  static constexpr float kSkin = 0.03f;

  // Forgets the list (the bodies in the grid changed).
  void Invalidate() { stale_ = true; }

  // The pairs grid.FindSlowPairs gives over all entries (reach, still and
  // anyStill as it takes them), sorted as BroadPhase::SortPairs sorts them.
  void FindSlowPairs(BroadPhase& grid, const std::vector<float>& reach,
                     const std::vector<uint8_t>& still, bool anyStill,
                     std::vector<uint64_t>& pairs);

  // Whether the last call used a list (for tests and benchmarks).
  bool UsedList() const { return used_; }

 private:
  bool Holds(const BroadPhase& grid, const std::vector<float>& reach);
  void Build(BroadPhase& grid, const std::vector<float>& reach);
  void Filter(const BroadPhase& grid, const std::vector<float>& reach,
              const std::vector<uint8_t>& still, std::vector<uint64_t>& pairs) const;

  struct Anchor {
    float x, y, z;
    float budget;    // reach plus skin at the build; negative: fast then
    uint32_t build;  // the build that placed it
  };
  std::vector<uint64_t> candidates_;  // body << 32 | body, in the build's entry order
  std::vector<Anchor> anchors_;       // by body slot
  std::vector<uint32_t> entry_;       // by body slot: its grid entry this call
  std::vector<float> budget_;         // the build's reach per entry
  std::vector<uint8_t> none_;         // no still entries, for the build
  std::vector<uint64_t> found_;
  uint32_t build_ = 0;
  uint32_t size_ = 0;  // grid entries at the build
  bool valid_ = false;
  bool stale_ = false;
  bool used_ = false;
  int age_ = 0;      // calls the list served
  int backoff_ = 0;  // calls the plain search serves after a short-lived list
  int wait_ = 0;     // calls left before a list is tried again
};

}  // namespace md::physics
