// One step of the world, as its stages in order; each stage is a function of
// its own file (step_*.cpp), working on the step's context.
#include <algorithm>
#include <cassert>

#include "engine/physics/world.h"

namespace md::physics {

void World::Step(float dt) {
  assert(!locked_);
  if (dt <= 0.0f) return;
  // 1. Lock the world and clear last step's events.
  locked_ = true;
  triggers_.BeginStep();
  if (listDirty_) RefreshBodyList();
  ctx_.dt = dt;
  ctx_.substeps = std::max(def_.substeps, 1);
  ctx_.h = dt / float(ctx_.substeps);

  // 2. Kinematic bodies move at the velocity that reaches their target.
  MoveKinematicBodies();

  // 3. Dynamic bodies into the solver state, with their forces for the step.
  ReserveStepLists();
  LoadBodyStates();

  // 4. Find contacts at the poses the step starts from. Sleeping bodies that
  // a moving one reaches wake now, with their groups, and the contacts are
  // found again, so the blow lands on bodies that can give way; a group that
  // woken ones reach in turn wakes too, a few rounds deep, the rest next step.
  if (gridDirty_) RefreshGrid();
  FindContacts(dt);
  for (int round = 0; round < 4 && !ctx_.toWake.empty(); ++round) {
    for (uint32_t b : ctx_.toWake) Wake(b);
    LoadBodyStates();
    FindContacts(dt);
  }

  // 5. Colour and prepare the constraints, warm started from last step.
  const float ratio = lastSubstep_ > 0.0f ? ctx_.h / lastSubstep_ : 1.0f;
  solver_.Prepare(ctx_.states, ctx_.dummy, ratio);
  lastSubstep_ = ctx_.h;

  // 6. Substeps: integrate velocities, warm start, solve velocities,
  // integrate positions, project overlaps out.
  SolveSubsteps();

  // 7. Keep the impulses for the next step's warm start.
  solver_.StoreImpulses(uint32_t(bodies_.size()));

  // 8. Final poses: dynamic bodies by their displacement, kinematic ones at
  // their targets.
  WritePoses();

  // 9. Bodies that stayed still long enough fall asleep; sleeping ones a
  // moving body touched wake for the next step.
  UpdateSleep(dt);

  // 10. The grid at the final poses serves triggers, queries and the next
  // step. While everything sleeps nothing moved, and the grid stands.
  if (!ctx_.awake.empty() || gridDirty_ || listDirty_) RefreshGrid();

  // 11. Triggers: compare what each holds now with what it held.
  UpdateTriggers();

  CountStats();
  locked_ = false;
}

void World::CountStats() {
  stats_.dynamicBodies = uint32_t(dynamic_.size());
  stats_.sphereContacts = stats_.surfaceContacts = 0;
  for (const Contact& c : solver_.contacts)
    (c.surface ? stats_.surfaceContacts : stats_.sphereContacts)++;
  stats_.colours = solver_.ColourCount();
  stats_.overflow = uint32_t(solver_.OverflowCount());
  stats_.sleepingBodies = 0;
  for (uint32_t id : dynamic_) stats_.sleepingBodies += bodies_[id].asleep ? 1u : 0u;
}

}  // namespace md::physics
