/*
 * Keeps routines and delayed calls in two vectors and runs whatever is due. A started routine runs
 * to its first wait at once; SuspendCurrent writes that wait into the entry ResumeEntry has made
 * current, and RunDue later tests it against the engine's clocks and frame number. Stopping only
 * marks an entry dead, because that routine may be the one executing; Compact erases it
 * afterwards.
 */
#include "engine/core/scheduler.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace md {

namespace {
// Absorbs rounding in summed frame times: ten frames of 0.1 add up to 0.9999999999999999, yet a
// wait until 1.0 still ends on the tenth.
constexpr double kTimeEpsilon = 1e-9;
enum Kind { kNone = 0, kSeconds, kRealSeconds, kNextFrame, kUntil };
}  // namespace

void Scheduler::StartRoutine(Component* owner, std::string_view name, Routine r) {
  if (!r.valid()) return;
  RoutineEntry e;
  e.owner = owner;
  e.name.Set(name);
  e.leaf = r.handle();
  e.root = std::move(r);
  e.startFrame = engine_.frameCount();
  routines_.push_back(std::move(e));
  ResumeEntry(routines_.size() - 1);
}

void Scheduler::ResumeEntry(size_t index) {
  // A routine may start another, which nests this call. Routine 0 starting routine 1 takes
  // currentRoutine_ through 0, 1 and back to 0; without the restore, routine 0's next wait would
  // not land in its own entry.
  const int saved = currentRoutine_;
  currentRoutine_ = int(index);
  routines_[index].running = true;
  routines_[index].kind = kNone;
  std::coroutine_handle<> leaf = routines_[index].leaf;
  leaf.resume();
  currentRoutine_ = saved;
  // Looked up only now, since the resumed code may have started routines and moved the vector's
  // storage.
  RoutineEntry& r = routines_[index];
  r.running = false;
  if (r.root.done()) {
    r.dead = true;
  } else if (r.kind == kNone) {
    // Suspended on something that is not one of our waits: poll next frame.
    r.kind = kNextFrame;
    r.startFrame = engine_.frameCount();
  }
  if (r.dead) routinesDirty_ = true;
}

void Scheduler::SuspendCurrent(std::coroutine_handle<> leaf, int kind, double amount,
                               std::function<bool()> pred) {
  if (currentRoutine_ < 0) {
    spdlog::error("a routine wait was awaited outside a running routine");
    return;
  }
  RoutineEntry& r = routines_[size_t(currentRoutine_)];
  r.leaf = leaf;
  r.kind = kind;
  r.startFrame = engine_.frameCount();
  r.target = kind == kSeconds ? engine_.time() + amount : engine_.realTime() + amount;
  r.pred = std::move(pred);
}

// The frame test makes a wait last at least one frame: zero seconds asked for in frame 10 end in
// frame 11 at the earliest.
bool Scheduler::Due(const RoutineEntry& r) const {
  const bool later = engine_.frameCount() > r.startFrame;
  switch (r.kind) {
    case kSeconds:
      return later && engine_.time() + kTimeEpsilon >= r.target;
    case kRealSeconds:
      return later && engine_.realTime() + kTimeEpsilon >= r.target;
    case kNextFrame:
      return later;
    case kUntil:
      return later && (!r.pred || r.pred());
    default:
      return true;
  }
}

void Scheduler::RunDue() {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& r = routines_[i];
    if (r.dead || r.running) continue;
    // The condition of a kUntil wait may itself stop this routine, so dead is read again after it.
    if (Due(r) && !routines_[i].dead) ResumeEntry(i);
  }
  Compact();
  RunInvokes();
}

// Delayed calls by name.
void Scheduler::RunInvokes() {
  bool anyDead = false;
  const double now = engine_.time();
  for (size_t i = 0; i < invokes_.size(); ++i) {
    if (invokes_[i].dead || now + kTimeEpsilon < invokes_[i].at) {
      anyDead |= invokes_[i].dead;
      continue;
    }
    // Marked before the call, so the entry is spent even when the operation is refused below. The
    // loop goes by index because the operation may queue further calls.
    invokes_[i].dead = true;
    anyDead = true;
    Component* c = invokes_[i].owner;
    const std::string op = invokes_[i].op;
    const OpInfo* info = c && c->type() ? c->type()->op(op) : nullptr;
    if (!info || info->arg != ArgKind::kNone) {
      spdlog::error("Invoke: '{}' is not a registered operation without arguments", op);
      continue;
    }
    info->call(c, OpArg{});
  }
  if (anyDead) {
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& v) { return v.dead; }),
                   invokes_.end());
  }
}

void Scheduler::Compact() {
  if (!routinesDirty_) return;
  // A dead entry that is still running stays, since its coroutine is on the call stack;
  // ResumeEntry sets the dirty flag again afterwards.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const RoutineEntry& r) { return r.dead && !r.running; }),
                  routines_.end());
  routinesDirty_ = false;
}

void Scheduler::StopRoutine(Component* owner, std::string_view name) {
  for (auto& r : routines_) {
    if (r.owner == owner && r.name == name && !r.dead) {
      r.dead = true;
      routinesDirty_ = true;
    }
  }
}

void Scheduler::StopAllRoutines(Component* owner) {
  for (auto& r : routines_) {
    if (r.owner == owner && !r.dead) {
      r.dead = true;
      routinesDirty_ = true;
    }
  }
}

void Scheduler::Forget(Component* c) {
  for (auto& r : routines_) {
    if (r.owner == c) {
      r.dead = true;
      // Cleared so that a new component at the same address cannot match this entry.
      r.owner = nullptr;
      routinesDirty_ = true;
    }
  }
  for (auto& iv : invokes_) {
    if (iv.owner == c) iv.dead = true;
  }
}

bool Scheduler::IsRoutineRunning(const Component* owner, std::string_view name) const {
  for (auto& r : routines_) {
    if (r.owner == owner && r.name == name && !r.dead) return true;
  }
  return false;
}

void Scheduler::Invoke(Component* owner, const std::string& op, float delay) {
  // A negative delay counts as zero.
  invokes_.push_back(InvokeEntry{owner, op, engine_.time() + std::max(0.f, delay), false});
}

void Scheduler::CancelInvoke(Component* owner, const std::string* op) {
  for (auto& iv : invokes_) {
    if (iv.owner == owner && (!op || iv.op == *op)) iv.dead = true;
  }
}

void Scheduler::Clear() {
  routines_.clear();
  invokes_.clear();
}

}  // namespace md
