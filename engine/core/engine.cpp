/*
 * Drives each frame and the life of components within it. Enabled components sit in lists of raw
 * pointers, and each component remembers its index there. Callbacks may enable or disable
 * components in the middle of a loop, so additions go at the end, removals leave a null in place,
 * and CompactLists closes the gaps between loops. Destroy requests are only queued when made;
 * ProcessDeferred carries them out after LateUpdate and before rendering.
 */
#include "engine/core/engine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_set>

#include "engine/core/registry.h"

namespace md {

namespace {
// Lets a step run when rounding leaves the accumulator a hair short of it.
constexpr double kTimeEpsilon = 1e-9;
// After a 2 s stall a frame still advances by 1/3 s: at time scale 1 with 0.02 s steps that is at
// most 17 fixed steps.
constexpr float kMaxRealDelta = 1.f / 3.f;
}  // namespace

Engine* Engine::current_ = nullptr;

Engine* Engine::current() {
  return current_;
}

Engine::Engine(Clock& clock) : clock_(&clock) {
  static uint64_t nextId = 0;
  id_ = ++nextId;
  if (current_) spdlog::warn("a second engine replaces the current one");
  current_ = this;
  lastClock_ = clock_->Now();
}

Engine::~Engine() {
  // Components see their OnDisable and OnDestroy, as on a scene unload.
  scenes_.DestroyAll();
  scheduler_.Clear();
  // Stays set until here, because component destructors reach the engine through current().
  if (current_ == this) current_ = nullptr;
}

void Engine::AddModule(EngineModule* m) {
  if (std::find(modules_.begin(), modules_.end(), m) == modules_.end()) modules_.push_back(m);
}
void Engine::RemoveModule(EngineModule* m) {
  modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

// ---------------------------------------------------------------------------
// The frame.

void Engine::Frame() {
  ++frameCount_;

  // 1) Time first: everything in the frame, the posted work and the timers
  // included, sees this frame's game and real time.
  const double now = clock_->Now();
  realDelta_ = float(std::clamp(now - lastClock_, 0.0, double(kMaxRealDelta)));
  lastClock_ = now;
  realTime_ = now;
  deltaTime_ = realDelta_ * timeScale_;
  time_ += deltaTime_;

  // 2) Work posted from other threads, then the modules' frame start (platform
  // events into the input state, due real-time timers).
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    // Swapped out so the functions run without the lock: one that calls Post does not deadlock,
    // and its work waits for the next frame.
    postedRun_.swap(posted_);
  }
  for (auto& fn : postedRun_) fn();
  postedRun_.clear();
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->BeginFrame();

  // 3) Fixed steps.
  FlushStarts();
  fixedAccumulator_ += deltaTime_;
  // With 0.02 s steps and an empty accumulator, a 0.05 s delta runs two steps and carries 0.01 s
  // over.
  while (fixedAccumulator_ + kTimeEpsilon >= fixedDt_) {
    const float step = fixedDt_;
    // Taken off before the callbacks, so a RestartFixedSteps from one of them leaves zero and not
    // a negative rest. `step` keeps this step's length the same for the modules if a callback
    // changes fixedDt_.
    fixedAccumulator_ -= step;
    inFixedStep_ = true;
    // The size is read again each time, as callbacks may append. Newly enabled components are
    // passed over until FlushStarts has run their Start.
    for (size_t i = 0; i < tickers_.size(); ++i) {
      Component* c = tickers_[i];
      if (c && c->started_) c->FixedUpdate();
    }
    for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->FixedStep(step);
    inFixedStep_ = false;
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
  CompactLists();

  // 4) Update.
  FlushStarts();
  for (size_t i = 0; i < tickers_.size(); ++i) {
    Component* c = tickers_[i];
    if (c && c->started_) c->Update();
  }
  CompactLists();

  // 5) Timed routines and delayed calls.
  scheduler_.RunDue();

  // 6) Tweens.
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->AfterRoutines();

  // 7) LateUpdate.
  for (size_t i = 0; i < tickers_.size(); ++i) {
    // No FlushStarts runs between Update and here, so a component first enabled during Update gets
    // its first LateUpdate in the next frame.
    Component* c = tickers_[i];
    if (c && c->started_) c->LateUpdate();
  }
  CompactLists();

  // 8) Deferred destroys and scene switches.
  ProcessDeferred();

  // 9) Render.
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->EndFrame();
}

template <class Fn>
void Engine::SendToBehaviours(Fn&& fn) {
  // Components enabled by a handler hear the next change, not this one.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    if (Component* c = behaviours_[i]) fn(c);
  }
}

void Engine::SetApplicationFocus(bool hasFocus) {
  if (hasFocus == hasFocus_) return;
  hasFocus_ = hasFocus;
  SendToBehaviours([hasFocus](Component* c) { c->OnApplicationFocus(hasFocus); });
}

void Engine::SetApplicationPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  // The time spent paused is not the game's: the first frame after a resume
  // steps from the moment of the resume, not from the last frame before the
  // pause.
  if (!paused) lastClock_ = clock_->Now();
  SendToBehaviours([paused](Component* c) { c->OnApplicationPause(paused); });
}

// Start may enable more components; they are appended and started in this same pass. One disabled
// before its Start is dropped here and queued again by ComponentEnabled, and `started_` keeps a
// component queued twice from starting twice.
void Engine::FlushStarts() {
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (c && c->onEnableCalled_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
  pendingStart_.clear();
}

// Closes the gaps in both lists, keeping their order and updating the stored indices: [A, null, B]
// becomes [A, B] and B moves from 2 to 1. It must not run inside a loop over the lists, which
// would then skip entries.
void Engine::CompactLists() {
  if (!behavioursDirty_) return;
  size_t w = 0;
  for (size_t r = 0; r < behaviours_.size(); ++r) {
    if (Component* c = behaviours_[r]) {
      c->slot_ = int(w);
      behaviours_[w++] = c;
    }
  }
  behaviours_.resize(w);
  w = 0;
  for (size_t r = 0; r < tickers_.size(); ++r) {
    if (Component* c = tickers_[r]) {
      c->tickSlot_ = int(w);
      tickers_[w++] = c;
    }
  }
  tickers_.resize(w);
  behavioursDirty_ = false;
}

// ---------------------------------------------------------------------------
// Lifecycle plumbing.

void Engine::ComponentEnabled(Component* c) {
  // All bookkeeping comes before OnEnable, so an OnEnable that disables its own component finds
  // the slots to clear.
  c->onEnableCalled_ = true;
  c->slot_ = int(behaviours_.size());
  behaviours_.push_back(c);
  if (!c->type_ || (c->type_->callbacks & Component::kCallsEachFrame)) {
    c->tickSlot_ = int(tickers_.size());
    tickers_.push_back(c);
  }
  if (!c->started_) pendingStart_.push_back(c);
  c->OnEnable();
}

void Engine::ComponentDisabled(Component* c) {
  c->onEnableCalled_ = false;
  if (c->slot_ >= 0 && c->slot_ < int(behaviours_.size()) && behaviours_[size_t(c->slot_)] == c) {
    behaviours_[size_t(c->slot_)] = nullptr;
    behavioursDirty_ = true;
  }
  c->slot_ = -1;
  DropTicker(c);
  c->OnDisable();
}

void Engine::DropTicker(Component* c) {
  if (c->tickSlot_ >= 0 && c->tickSlot_ < int(tickers_.size()) &&
      tickers_[size_t(c->tickSlot_)] == c) {
    tickers_[size_t(c->tickSlot_)] = nullptr;
    behavioursDirty_ = true;
  }
  c->tickSlot_ = -1;
}

// Called from the component's destructor, after which no list may keep its pointer. pendingStart_
// has no stored index, so it is searched, and its entries are nulled rather than erased because
// FlushStarts may be iterating.
void Engine::ComponentGone(Component* c) {
  if (c->slot_ >= 0 && c->slot_ < int(behaviours_.size()) && behaviours_[size_t(c->slot_)] == c) {
    behaviours_[size_t(c->slot_)] = nullptr;
    behavioursDirty_ = true;
  }
  DropTicker(c);
  for (auto& p : pendingStart_) {
    if (p == c) p = nullptr;
  }
  scheduler_.Forget(c);
}

void Engine::ScheduleDestroy(Object* o) {
  o->destroyed_ = true;
  destroyObjects_.push_back(o);
}

void Engine::ScheduleDestroy(Component* c) {
  if (c->destroyed_) return;
  c->destroyed_ = true;
  destroyComponents_.push_back(c);
}

void Engine::DestroyNow(Object* o) {
  // Leave the active hierarchy first: OnDisable everywhere, routines stop.
  if (o->activeInHierarchy()) o->PropagateActive(false, true);
  std::function<void(Object*)> destroyCalls = [&](Object* x) {
    // Children's OnDestroy calls run before their parent's, and nothing in the subtree is freed
    // until all of them have run.
    for (auto& ch : x->children_) destroyCalls(ch.get());
    for (auto& c : x->components_) {
      StopAllRoutines(c.get());
      CancelInvoke(c.get(), nullptr);
      if (c->awoken_) c->OnDestroy();
    }
  };
  destroyCalls(o);
  std::unique_ptr<Object> owned;
  if (Object* p = o->parent_) {
    auto& list = p->children_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& q) { return q.get() == o; });
    if (it != list.end()) {
      owned = std::move(*it);
      list.erase(it);
    }
  } else if (o->scene_) {
    owned = o->scene_->TakeRoot(o);
  }
  owned.reset();
}

void Engine::DestroyComponentNow(Component* c) {
  Object* o = c->object_;
  if (c->onEnableCalled_) ComponentDisabled(c);
  StopAllRoutines(c);
  CancelInvoke(c, nullptr);
  if (c->awoken_) c->OnDestroy();
  auto& list = o->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& q) { return q.get() == c; });
  if (it != list.end()) list.erase(it);
}

void Engine::ProcessDeferred() {
  if (!destroyComponents_.empty()) {
    // The queue is moved out first: a component destroy requested by these callbacks waits for the
    // next frame, while an object destroy is still handled below.
    auto list = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (Component* c : list) {
      // A component whose object is being destroyed goes with the object.
      if (!c->object_->destroyed_) DestroyComponentNow(c);
    }
  }
  if (!destroyObjects_.empty()) {
    auto list = std::move(destroyObjects_);
    destroyObjects_.clear();
    std::unordered_set<Object*> pending(list.begin(), list.end());
    // Objects with no queued ancestor. If A and its child B are both queued, only A is kept:
    // destroying A frees B, and a second DestroyNow would use a dead pointer.
    std::vector<Object*> tops;
    for (Object* o : list) {
      bool covered = false;
      for (Object* p = o->parent_; p; p = p->parent_) {
        if (pending.count(p)) {
          covered = true;
          break;
        }
      }
      if (!covered && std::find(tops.begin(), tops.end(), o) == tops.end()) tops.push_back(o);
    }
    for (Object* o : tops) DestroyNow(o);
  }
  scheduler_.Compact();
  // Background loads, then a scene switch asked for during the frame.
  scenes_.ProcessLoads();
}

void Engine::MakeRoomForComponents(size_t n) {
  liveComponents_ += n;
  // Geometric growth: a pool of a few thousand copies, each adding its own
  // handful, must not move the lists once per copy.
  auto room = [this](auto& list) {
    // With capacity 100 and 105 components needed, the list grows to 200.
    if (list.capacity() < liveComponents_)
      list.reserve(std::max(liveComponents_, 2 * list.capacity()));
  };
  room(behaviours_);
  room(tickers_);
  room(pendingStart_);
  if (scheduler_.capacity() < liveComponents_)
    scheduler_.Reserve(std::max(liveComponents_, 2 * scheduler_.capacity()));
}

void Engine::UnloadUnusedAssets() {
  for (auto* m : modules_) m->UnloadUnusedAssets();
}

Object* Engine::CreateObject(const std::string& name) {
  Scene* s = scenes_.active() ? scenes_.active() : &scenes_.persistent();
  Object* o = s->AddRoot(std::make_unique<Object>(name));
  o->SetSceneRecursive(s);
  o->PropagateActive(s->live(), true);
  return o;
}

Object* Engine::Find(const std::string& path) const {
  // The active scene wins when both hold the path.
  if (Scene* active = scenes_.active()) {
    if (Object* o = active->Find(path)) return o;
  }
  return scenes_.persistent().Find(path);
}

void Engine::ForEachObject(const std::function<void(Object&)>& fn) const {
  // Parents are visited before their children, and the persistent scene comes last.
  std::function<void(Object&)> walk = [&](Object& o) {
    fn(o);
    for (auto& c : o.children()) walk(*c);
  };
  if (Scene* active = scenes_.active()) {
    for (auto& r : active->roots()) walk(*r);
  }
  for (auto& r : scenes_.persistent().roots()) walk(*r);
}

namespace detail {
void SuspendCurrent(std::coroutine_handle<> leaf, WaitKind kind, double amount,
                    std::function<bool()> pred) {
  if (Engine* e = Engine::current()) e->SuspendCurrent(leaf, int(kind), amount, std::move(pred));
}
}  // namespace detail

}  // namespace md
