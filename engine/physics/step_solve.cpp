// The substeps of a step: velocities integrated, contacts warm started and
// solved, positions integrated and overlaps projected out.
#include "engine/physics/world.h"

namespace md::physics {

using namespace simd;

// Integrate velocities, warm start, solve velocities,
// integrate positions, project overlaps out.
// The warm start of one substep rides on the projection pass of the one
// before, and the velocity step on its position step: neither pair touches
// the same values.
void World::SolveSubsteps() {
  const float h = ctx_.h;
  const int substeps = ctx_.substeps;
  BodyState* states = ctx_.states.data();
  Integrate(false, true);
  solver_.WarmStart(states);
  for (int i = 0; i < substeps; ++i) {
    const bool last = i + 1 == substeps;
    solver_.Solve(states, h);
    Integrate(true, !last);
    solver_.Project(states, def_.positionCorrection, def_.maxPushSpeed * h, float(i + 1) * h,
                    !last);
  }
}

// The integration passes over the awake bodies. The lists are read through
// local pointers: the vector stores would otherwise make the compiler fetch
// them again for every body.
void World::Integrate(bool positions, bool velocities) {
  const uint32_t* awake = ctx_.awake.data();
  const uint32_t count = uint32_t(ctx_.awake.size());
  const uint32_t* dyn = dynamic_.data();
  const StepContext::Motion* motion = ctx_.motion.data();
  StepContext::TurnSum* turn = ctx_.turn.data();
  BodyState* st = ctx_.states.data();
  const f4 step = Splat(ctx_.h);
  for (uint32_t a = 0; a < count; ++a) {
    const uint32_t k = awake[a];
    BodyState& s = st[dyn[k]];
    f4 v = Load(s.v), w = Load(s.w);
    if (positions) {
      f4 move = v;
      move[3] = 0.0f;
      Store(s.dp, Load(s.dp) + step * move);
      // The fourth lane carries an inertia along and is never read.
      turn[k].r += step * w;
    }
    if (velocities) {
      const StepContext::Motion& mo = motion[k];
      Store(s.v, v * mo.linScale + step * mo.linAcc);
      Store(s.w, w * mo.angScale + step * mo.angAcc);
    }
  }
}

}  // namespace md::physics
