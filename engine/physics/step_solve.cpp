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
  Workers& workers = *workers_;
  const float h = ctx_.h;
  const int substeps = ctx_.substeps;
  BodyState* states = ctx_.states.data();
  Integrate(false, true);
  solver_.WarmStart(states, workers);
  for (int i = 0; i < substeps; ++i) {
    const bool last = i + 1 == substeps;
    solver_.Solve(states, h, workers);
    Integrate(true, !last);
    solver_.Project(states, def_.positionCorrection, def_.maxPushSpeed * h, float(i + 1) * h, !last,
                    workers);
  }
}

// The integration passes over each member's bodies. The lists are read
// through local pointers: the vector stores would otherwise make the
// compiler fetch them again for every body.
void World::Integrate(bool positions, bool velocities) {
  Workers& workers = *workers_;
  const uint32_t parts = ctx_.parts;
  BodyState* states = ctx_.states.data();
  const f4 hv = Splat(ctx_.h);
  auto job = [&](int part) {
    if (uint32_t(part) >= parts) return;
    const uint32_t* own = ctx_.ownAwake.data();
    const uint32_t* dyn = dynamic_.data();
    const StepContext::Motion* motion = ctx_.motion.data();
    StepContext::TurnSum* turn = ctx_.turn.data();
    BodyState* st = states;
    const f4 step = hv;
    for (uint32_t a = ctx_.ownStart[part], end = ctx_.ownStart[part + 1]; a < end; ++a) {
      const uint32_t k = own[a];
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
  };
  if (parts > 1)
    workers.Run(job);
  else
    job(0);
}

}  // namespace md::physics
