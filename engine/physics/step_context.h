// What one step of the world works on, grouped by the stage that fills it.
// The world keeps one context and reuses its arrays step after step, so that
// steady play allocates nothing.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/physics/contact_solver.h"
#include "engine/physics/simd.h"

namespace md::physics {

struct StepContext {
  // The step and its substeps.
  float dt = 0.0f;
  float h = 0.0f;
  int substeps = 1;
  // The solver state after the bodies': zero states for empty lanes.
  uint32_t dummy = 0;
  // Body capacity the lists below are sized for.
  uint32_t reservedFor = 0;

  // Bodies: the dynamic ones awake this step, their solver states and the
  // motion the step gives them.
  struct Motion {
    simd::f4 linScale, angScale, linAcc, angAcc;
  };
  struct TurnSum {
    simd::f4 r;  // x, y, z; the fourth lane is not read
  };
  std::vector<uint32_t> awake;    // entries of the world's dynamic list
  std::vector<BodyState> states;  // by body slot, then the dummies
  std::vector<Motion> motion;     // per dynamic entry
  std::vector<TurnSum> turn;      // per dynamic entry: rotation this step
  std::vector<uint32_t> toWake;   // sleeping slots touched by moving bodies

  // Contacts: how far each grid sphere reaches, which sleep, the pairs.
  std::vector<float> reach;
  std::vector<glm::vec3> moves;  // per grid entry: its centre's move
  std::vector<uint8_t> still;    // per grid entry: the sphere's body sleeps
  std::vector<uint64_t> pairs;
  std::vector<uint64_t> fastPairs;
  // Sleep: groups of bodies joined by contacts.
  std::vector<uint32_t> island;  // union-find parents, by slot
  std::vector<uint8_t> blocked;  // by group root: a member is not still
  std::vector<uint32_t> last;    // by group root: its last body put to sleep
};

}  // namespace md::physics
