// Contact constraints between dynamic spheres, and between dynamic spheres and
// static or kinematic shapes ("surfaces"). Contacts are coloured into groups
// that share no dynamic body and laid out sixteen to a batch, solved in lane
// groups as wide as the processor has (chosen at run time): one group of 16
// lanes (AVX-512), two of 8 (AVX2) or four of 4. A colour's contacts share no
// body, so the order they are solved in within a colour changes nothing: every
// width gives the same bits.
//
// Each substep runs a velocity pass (non-penetration with speculative gaps,
// friction; warm started) and, after positions move, a projection pass that
// removes part of each overlap by moving the bodies, never by giving them
// speed. Pushing overlaps apart with velocity, as soft contacts do, adds up
// along a tall stack and throws its top balls out.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/physics/simd.h"

namespace md::physics {

// Solver view of a dynamic body, indexed by body id, one cache line each. The
// fourth lanes carry the inverse inertia and the last inverse mass so that
// one 4x4 transpose per group hands the solver whole columns.
struct alignas(64) BodyState {
  float v[4];   // linear velocity, inverse inertia x
  float w[4];   // angular velocity, inverse inertia y
  float m[4];   // inverse mass per axis (0 on a frozen axis), inverse inertia z
  float dp[4];  // displacement of the centre since the step began
};

// One contact found by the narrow phase. A is always a dynamic sphere; B is a
// dynamic sphere (a < b) or, for a surface contact, a static or kinematic shape.
struct Contact {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t key = 0;  // warm start key under body a
  bool surface = false;
  glm::vec3 normal{0.0f};  // from A to B
  float separation = 0.0f;
  float ra = 0.0f, rb = 0.0f;
  glm::vec3 surfaceVelocity{0.0f};  // surface: velocity of B's material at the contact
  float friction = 0.0f;
};

inline constexpr uint32_t kSurfaceKeyBit = 0x80000000u;

// The widest lane group this processor runs: 16, 8 or 4.
int LanesAvailable();
// Whether it runs more than 4.
inline bool WideLanesAvailable() {
  return LanesAvailable() > 4;
}

class ContactSolver {
 public:
  static constexpr uint32_t kLanes = 16;

  std::vector<Contact> contacts;

  ContactSolver();

  // Sizes every list for a world of `bodies` body slots, so that a step with
  // as many contacts as such a world usually holds allocates nothing.
  void Reserve(uint32_t bodies);

  // Lane groups of at most `lanes` (4, 8 or 16) and no more than the
  // processor has; the same results at every width.
  void SetLanes(int lanes);
  int Lanes() const { return lanes_; }

  // Colours the contacts, builds the batches and reads warm start impulses
  // from the cache (scaled by `impulseRatio` when the substep changed). When
  // the contacts are the same pairs in the same order as last step's (a pile
  // at rest), the colours and batches are kept and only the lanes refilled.
  // `states` holds one extra zero state at index `dummy` for empty lanes.
  void Prepare(const std::vector<BodyState>& states, uint32_t dummy, float impulseRatio);
  void WarmStart(BodyState* states) const;
  // Velocity pass; h is the substep.
  void Solve(BodyState* states, float h);
  // Moves overlapping pairs apart by `fraction` of their overlap, at most
  // `maxMove`; t: time since the step began of the positions in `states`.
  // Keeps each contact's separation for the next velocity pass.
  // With `warmStart`, also applies the accumulated impulses for the next
  // substep (speed changes commute with the gravity step in between).
  void Project(BodyState* states, float fraction, float maxMove, float t, bool warmStart);
  // Keeps this step's impulses for the next one.
  void StoreImpulses(uint32_t bodyCount);
  // Drops what the cache remembers of a body that left the world.
  void Forget(uint32_t body);
  // Whether the last Prepare kept the layout of the step before.
  bool KeptLayout() const { return kept_; }

  int ColourCount() const { return colourCount_; }
  size_t OverflowCount() const { return overflow_; }

  // Lanes of contacts, one per lane; empty lanes name the zero state.
  // `count` lanes hold contacts, the first ones; a lane group past them is
  // skipped.
  struct alignas(64) SphereBatch {
    int32_t a[kLanes], b[kLanes];
    float nx[kLanes], ny[kLanes], nz[kLanes], t1x[kLanes], t1y[kLanes], t1z[kLanes];
    float ra[kLanes], rb[kLanes], s0[kLanes], s[kLanes];
    float normalMass[kLanes], tangentMass1[kLanes], tangentMass2[kLanes], friction[kLanes];
    float ln[kLanes], lt1[kLanes], lt2[kLanes];
    uint32_t count;
  };
  struct alignas(64) SurfaceBatch {
    int32_t a[kLanes];
    float nx[kLanes], ny[kLanes], nz[kLanes], t1x[kLanes], t1y[kLanes], t1z[kLanes];
    float ra[kLanes], s0[kLanes], s[kLanes];
    float vn[kLanes], vt1[kLanes], vt2[kLanes];  // surface velocity along n, t1, t2
    float normalMass[kLanes], tangentMass1[kLanes], tangentMass2[kLanes], friction[kLanes];
    float ln[kLanes], lt1[kLanes], lt2[kLanes];
    uint32_t count;
  };
  // One colour's batches: the sphere pairs, then the surfaces.
  struct Range {
    uint32_t sphereBegin, sphereEnd, surfaceBegin, surfaceEnd;
  };

 private:
  // Calls pass(range, begin, end) for the batches of every colour (spheres
  // first, then surfaces), colour after colour, then the overflow's.
  template <class F>
  void EachColour(F&& pass) const;
  struct Cached {
    uint32_t key;
    float normal;
    glm::vec3 tangent;
  };
  struct Impulse {
    float normal;
    glm::vec3 tangent;
  };
  static constexpr uint32_t kNoContact = ~0u;
  // The cache of last step's impulses grouped by body a, built from the
  // contacts and impulses last step kept, when this step's differ.
  void BuildCache();
  void Layout(uint32_t dummy);
  void FillSpheres(uint32_t begin, uint32_t end, const std::vector<BodyState>& states,
                   float impulseRatio);
  void FillSurfaces(uint32_t begin, uint32_t end, const std::vector<BodyState>& states,
                    float impulseRatio);
  // Last step's impulse for contact k (scaled), by index when the contacts
  // are last step's, else from the cache.
  Impulse WarmImpulse(uint32_t k, const Contact& c) const;

  static constexpr int kColours = 24;

  std::vector<SphereBatch> sphereBatches_;
  std::vector<SurfaceBatch> surfaceBatches_;
  std::vector<Range> ranges_;  // per colour, then the overflow
  std::vector<uint32_t> usedColours_;
  std::vector<uint8_t> colourOf_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> cacheStart_;  // per body, one past its entries
  std::vector<Cached> cache_;
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> sphereLanes_, surfaceLanes_;  // contact of each lane, or kNoContact
  std::vector<uint64_t> keys_, lastKeys_;             // body a << 32 | key, per contact
  std::vector<uint64_t> pairs_;  // body a << 32 | body b (kNoContact: a surface), per contact
  static uint32_t BodyA(uint64_t pair) { return uint32_t(pair >> 32); }
  static uint32_t BodyB(uint64_t pair) { return uint32_t(pair); }
  std::vector<Impulse> lastImpulses_;  // per contact of last step
  std::vector<uint8_t> forgotten_;     // per body of last step
  uint32_t lastBodyCount_ = 0;
  uint32_t lastDummy_ = 0;
  bool anyForgotten_ = false;
  bool haveLayout_ = false;
  bool kept_ = false;
  int lanes_ = 4;
  int colourCount_ = 0;
  size_t overflow_ = 0;
};

}  // namespace md::physics
