// Contact constraints between dynamic spheres, and between dynamic spheres and
// static or kinematic shapes ("surfaces"). Contacts are coloured into groups
// that share no dynamic body and solved four at a time.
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
#include "engine/physics/workers.h"

namespace md::physics {

// Solver view of a dynamic body, indexed by body id. The fourth lanes carry
// the inverse inertia and the last inverse mass so that one 4x4 transpose
// per group hands the solver whole columns.
struct alignas(16) BodyState {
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
  float normalImpulse = 0.0f;
  glm::vec3 tangentImpulse{0.0f};
  uint32_t slot = 0;  // batch * 4 + lane
};

inline constexpr uint32_t kSurfaceKeyBit = 0x80000000u;

class ContactSolver {
 public:
  std::vector<Contact> contacts;

  // Colours the contacts, builds the batches and reads warm start impulses
  // from the cache (scaled by `impulseRatio` when the substep changed).
  // `states` holds one extra zero state at index `dummy` for empty lanes.
  void Prepare(const std::vector<BodyState>& states, uint32_t dummy, float impulseRatio,
               Workers& workers);
  void WarmStart(BodyState* states, Workers& workers) const;
  // Velocity pass; h is the substep.
  void Solve(BodyState* states, float h, Workers& workers);
  // Moves overlapping pairs apart by `fraction` of their overlap, at most
  // `maxMove`; t: time since the step began of the positions in `states`.
  // Keeps each contact's separation for the next velocity pass.
  // With `warmStart`, also applies the accumulated impulses for the next
  // substep (speed changes commute with the gravity step in between).
  void Project(BodyState* states, float fraction, float maxMove, float t, bool warmStart,
               Workers& workers);
  // Keeps this step's impulses for the next one.
  void StoreImpulses(uint32_t bodyCount, Workers& workers);
  // Drops what the cache remembers of a body that left the world.
  void Forget(uint32_t body);

  int ColourCount() const { return colourCount_; }
  size_t OverflowCount() const { return overflow_; }

 private:
  struct alignas(16) SphereBatch {
    int32_t a[4], b[4];
    simd::f4 nx, ny, nz, t1x, t1y, t1z;
    simd::f4 ra, rb, s0, s;
    simd::f4 normalMass, tangentMass1, tangentMass2, friction;
    simd::f4 ln, lt1, lt2;
  };
  struct alignas(16) SurfaceBatch {
    int32_t a[4], pad[4];
    simd::f4 nx, ny, nz, t1x, t1y, t1z;
    simd::f4 ra, s0, s;
    simd::f4 vn, vt1, vt2;  // surface velocity along n, t1, t2
    simd::f4 normalMass, tangentMass1, tangentMass2, friction;
    simd::f4 ln, lt1, lt2;
  };
  template <bool kWarmStart>
  void ProjectImpl(BodyState* states, float fraction, float maxMove, float t, Workers& workers);
  // Calls batch(isSphere, index) for every batch, colour after colour, the
  // batches of one colour spread over the workers.
  template <class F>
  void EachColour(Workers& workers, F&& batch) const;
  static constexpr uint32_t kGrain = 24;  // batches: less is not worth a hand-off

  struct Range {
    uint32_t sphereBegin, sphereEnd, surfaceBegin, surfaceEnd;
  };
  struct Cached {
    uint32_t key;
    float normal;
    glm::vec3 tangent;
  };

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
  int colourCount_ = 0;
  size_t overflow_ = 0;
};

}  // namespace md::physics
