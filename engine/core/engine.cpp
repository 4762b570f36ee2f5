#include "engine/core/engine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_set>

#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace md {

namespace {
// Background scene parses run on a thread; a browser build without threads
// parses on the main thread when the load is first polled.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kParseLaunch = std::launch::deferred;
#else
constexpr std::launch kParseLaunch = std::launch::async;
#endif
constexpr double kTimeEpsilon = 1e-9;
constexpr float kMaxRealDelta = 1.f / 3.f;
enum Kind { kNone = 0, kSeconds, kRealSeconds, kNextFrame, kUntil };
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
  persistent_.SetLive(true);
  lastClock_ = clock_->Now();
}

Engine::~Engine() {
  // Components see their OnDisable and OnDestroy, as on a scene unload.
  if (active_) {
    while (!active_->roots().empty()) DestroyNow(active_->roots().back().get());
    active_.reset();
  }
  while (!persistent_.roots().empty()) DestroyNow(persistent_.roots().back().get());
  routines_.clear();
  invokes_.clear();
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
    postedRun_.swap(posted_);
  }
  for (auto& fn : postedRun_) fn();
  postedRun_.clear();
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->BeginFrame();

  // 3) Fixed steps.
  FlushStarts();
  fixedAccumulator_ += deltaTime_;
  while (fixedAccumulator_ + kTimeEpsilon >= fixedDt_) {
    const float step = fixedDt_;
    fixedAccumulator_ -= step;
    inFixedStep_ = true;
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
  RunRoutines();

  // 6) Tweens.
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->AfterRoutines();

  // 7) LateUpdate.
  for (size_t i = 0; i < tickers_.size(); ++i) {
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

void Engine::ComponentGone(Component* c) {
  if (c->slot_ >= 0 && c->slot_ < int(behaviours_.size()) && behaviours_[size_t(c->slot_)] == c) {
    behaviours_[size_t(c->slot_)] = nullptr;
    behavioursDirty_ = true;
  }
  DropTicker(c);
  for (auto& p : pendingStart_) {
    if (p == c) p = nullptr;
  }
  for (auto& r : routines_) {
    if (r.owner == c) {
      r.dead = true;
      r.owner = nullptr;
      routinesDirty_ = true;
    }
  }
  for (auto& iv : invokes_) {
    if (iv.owner == c) iv.dead = true;
  }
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
  if (routinesDirty_) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& r) { return r.dead && !r.running; }),
                    routines_.end());
    routinesDirty_ = false;
  }
  // Background loads: build when parsed, swap in when allowed.
  for (auto& a : asyncLoads_) {
    if (a->done_) continue;
    // A load held back whose holder is gone (its scene was replaced) would
    // never be released: drop it once its parse has ended.
    if (a.use_count() == 1 && !a->allowSceneActivation &&
        (!a->parse_.valid() ||
         a->parse_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
      a->built_.reset();
      a->done_ = true;
      continue;
    }
    // Build once parsed; once activation is allowed, wait for the parse, so
    // that the frame of the switch never depends on a thread's timing.
    // (Without threads the parse is deferred: it runs here, on the first poll.)
    if (!a->built_ && a->parse_.valid() &&
        (a->allowSceneActivation ||
         a->parse_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout)) {
      try {
        SceneDoc doc = a->parse_.get();
        a->built_ = BuildScene(doc, a->buildIndex_);
      } catch (const std::exception& e) {
        a->error_ = e.what();
        a->done_ = true;
        spdlog::error("scene '{}' not loaded: {}", a->name_, a->error_);
        continue;
      }
    }
    if (a->built_ && a->allowSceneActivation) {
      SwapScene(std::move(a->built_));
      a->done_ = true;
    }
  }
  asyncLoads_.erase(
      std::remove_if(asyncLoads_.begin(), asyncLoads_.end(), [](auto& a) { return a->done_; }),
      asyncLoads_.end());
  if (!pendingLoad_.empty()) {
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    std::string err;
    if (!LoadSceneNow(name, &err)) spdlog::error("scene '{}' not loaded: {}", name, err);
  }
}

// ---------------------------------------------------------------------------
// Scenes.

int Engine::BuildIndexOf(const std::string& name) const {
  for (size_t i = 0; i < buildScenes_.size(); ++i) {
    if (buildScenes_[i] == name) return int(i);
  }
  return -1;
}

bool Engine::LoadSceneNow(const std::string& name, std::string* error) {
  try {
    SceneDoc doc = ParseSceneFile(scenesDir_ / (name + ".json"), scenesDir_, name);
    SwapScene(BuildScene(doc, BuildIndexOf(name)));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    spdlog::error("{}", e.what());
    return false;
  }
}

bool Engine::LoadSceneFromJson(const nlohmann::json& j, const std::string& label,
                               std::string* error) {
  try {
    SceneDoc doc = ParseSceneJson(j, label, scenesDir_, label);
    SwapScene(BuildScene(doc, -1));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    spdlog::error("{}", e.what());
    return false;
  }
}

void Engine::LoadScene(const std::string& name) {
  pendingLoad_ = name;
}

void Engine::LoadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= int(buildScenes_.size())) {
    spdlog::error("no scene with build index {}", buildIndex);
    return;
  }
  pendingLoad_ = buildScenes_[size_t(buildIndex)];
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(const std::string& name) {
  auto a = std::make_shared<AsyncLoad>();
  a->name_ = name;
  a->buildIndex_ = BuildIndexOf(name);
  auto file = scenesDir_ / (name + ".json");
  auto root = scenesDir_;
  // The worker validates against the document and a snapshot made here; it
  // never reads the libraries the main thread goes on changing.
  std::shared_ptr<const SceneSnapshot> snapshot = SceneSnapshot::Take();
  a->parse_ = std::async(kParseLaunch, [file, root, name, snapshot] {
    return ParseSceneFile(file, root, name, snapshot);
  });
  asyncLoads_.push_back(a);
  return a;
}

void Engine::SwapScene(std::unique_ptr<Scene> s) {
  if (active_) {
    std::unique_ptr<Scene> old = std::move(active_);
    while (!old->roots().empty()) DestroyNow(old->roots().back().get());
  }
  ActivateScene(std::move(s));
}

void Engine::ActivateScene(std::unique_ptr<Scene> s) {
  active_ = std::move(s);
  for (auto& [key, value] : active_->sections.items()) {
    if (const SceneSection* sec = FindSceneSection(key); sec && sec->apply) sec->apply(value);
  }
  // Every component learns it is loaded, active or not, and the engine's
  // lists get room for all of them: the first stage end, a screen shown for
  // the first time, a routine on each of a few thousand balls, all run on
  // storage made here.
  size_t components = 0;
  auto loaded = [&components](auto& self, Object* o) -> void {
    for (auto& c : o->components()) {
      c->OnLoaded();
      ++components;
    }
    for (auto& ch : o->children()) self(self, ch.get());
  };
  for (auto& r : active_->roots()) loaded(loaded, r.get());
  liveComponents_ = behaviours_.size();  // the last scene's are gone; the lists keep their room
  MakeRoomForComponents(components);
  active_->SetLive(true);
  // Awake and OnEnable object by object in file order.
  // A snapshot: a root may move to the persistent scene while it wakes.
  std::vector<Object*> roots;
  for (auto& r : active_->roots()) roots.push_back(r.get());
  for (Object* o : roots) {
    if (!o->isDestroyed()) o->PropagateActive(o->parentLive(), true);
  }
  for (auto* m : modules_) m->SceneActivated(*active_);
}

void Engine::MakeRoomForComponents(size_t n) {
  liveComponents_ += n;
  // Geometric growth: a pool of a few thousand copies, each adding its own
  // handful, must not move the lists once per copy.
  auto room = [this](auto& list) {
    if (list.capacity() < liveComponents_)
      list.reserve(std::max(liveComponents_, 2 * list.capacity()));
  };
  room(behaviours_);
  room(tickers_);
  room(pendingStart_);
  room(routines_);
}

void Engine::DontDestroyOnLoad(Object* o) {
  if (!o) return;
  while (o->parent_) o = o->parent_;
  if (o->scene_ == &persistent_) return;
  if (!o->scene_) return;
  std::unique_ptr<Object> owned = o->scene_->TakeRoot(o);
  if (!owned) return;
  persistent_.AddRoot(std::move(owned));
  o->SetSceneRecursive(&persistent_);
}

void Engine::UnloadUnusedAssets() {
  for (auto* m : modules_) m->UnloadUnusedAssets();
}

Object* Engine::CreateObject(const std::string& name) {
  Scene* s = active_ ? active_.get() : &persistent_;
  Object* o = s->AddRoot(std::make_unique<Object>(name));
  o->SetSceneRecursive(s);
  o->PropagateActive(s->live(), true);
  return o;
}

Object* Engine::Find(const std::string& path) const {
  if (active_) {
    if (Object* o = active_->Find(path)) return o;
  }
  return persistent_.Find(path);
}

void Engine::ForEachObject(const std::function<void(Object&)>& fn) const {
  std::function<void(Object&)> walk = [&](Object& o) {
    fn(o);
    for (auto& c : o.children()) walk(*c);
  };
  if (active_) {
    for (auto& r : active_->roots()) walk(*r);
  }
  for (auto& r : persistent_.roots()) walk(*r);
}

// ---------------------------------------------------------------------------
// Routines and delayed calls.

void Engine::StartRoutine(Component* owner, std::string_view name, Routine r) {
  if (!r.valid()) return;
  RoutineEntry e;
  e.owner = owner;
  e.name.Set(name);
  e.leaf = r.handle();
  e.root = std::move(r);
  e.startFrame = frameCount_;
  routines_.push_back(std::move(e));
  ResumeEntry(routines_.size() - 1);
}

void Engine::ResumeEntry(size_t index) {
  const int saved = currentRoutine_;
  currentRoutine_ = int(index);
  routines_[index].running = true;
  routines_[index].kind = kNone;
  std::coroutine_handle<> leaf = routines_[index].leaf;
  leaf.resume();
  currentRoutine_ = saved;
  RoutineEntry& r = routines_[index];
  r.running = false;
  if (r.root.done()) {
    r.dead = true;
  } else if (r.kind == kNone) {
    // Suspended on something that is not one of our waits: poll next frame.
    r.kind = kNextFrame;
    r.startFrame = frameCount_;
  }
  if (r.dead) routinesDirty_ = true;
}

void Engine::SuspendCurrent(std::coroutine_handle<> leaf, int kind, double amount,
                            std::function<bool()> pred) {
  if (currentRoutine_ < 0) {
    spdlog::error("a routine wait was awaited outside a running routine");
    return;
  }
  RoutineEntry& r = routines_[size_t(currentRoutine_)];
  r.leaf = leaf;
  r.kind = kind;
  r.startFrame = frameCount_;
  r.target = kind == kSeconds ? time_ + amount : realTime_ + amount;
  r.pred = std::move(pred);
}

void Engine::RunRoutines() {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& r = routines_[i];
    if (r.dead || r.running) continue;
    bool ready = false;
    switch (r.kind) {
      case kSeconds:
        ready = frameCount_ > r.startFrame && time_ + kTimeEpsilon >= r.target;
        break;
      case kRealSeconds:
        ready = frameCount_ > r.startFrame && realTime_ + kTimeEpsilon >= r.target;
        break;
      case kNextFrame:
        ready = frameCount_ > r.startFrame;
        break;
      case kUntil:
        ready = frameCount_ > r.startFrame && (!r.pred || r.pred());
        break;
      default:
        ready = true;
        break;
    }
    if (ready && !routines_[i].dead) ResumeEntry(i);
  }
  if (routinesDirty_) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& r) { return r.dead && !r.running; }),
                    routines_.end());
    routinesDirty_ = false;
  }
  // Delayed calls by name.
  bool anyDead = false;
  for (size_t i = 0; i < invokes_.size(); ++i) {
    if (invokes_[i].dead || time_ + kTimeEpsilon < invokes_[i].at) {
      anyDead |= invokes_[i].dead;
      continue;
    }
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

void Engine::StopRoutine(Component* owner, std::string_view name) {
  for (auto& r : routines_) {
    if (r.owner == owner && r.name == name && !r.dead) {
      r.dead = true;
      routinesDirty_ = true;
    }
  }
}

void Engine::StopAllRoutines(Component* owner) {
  for (auto& r : routines_) {
    if (r.owner == owner && !r.dead) {
      r.dead = true;
      routinesDirty_ = true;
    }
  }
}

bool Engine::IsRoutineRunning(const Component* owner, std::string_view name) const {
  for (auto& r : routines_) {
    if (r.owner == owner && r.name == name && !r.dead) return true;
  }
  return false;
}

int Engine::runningRoutines() const {
  int n = 0;
  for (auto& r : routines_) n += r.dead ? 0 : 1;
  return n;
}

void Engine::Invoke(Component* owner, const std::string& op, float delay) {
  invokes_.push_back(InvokeEntry{owner, op, time_ + std::max(0.f, delay), false});
}

void Engine::CancelInvoke(Component* owner, const std::string* op) {
  for (auto& iv : invokes_) {
    if (iv.owner == owner && (!op || iv.op == *op)) iv.dead = true;
  }
}

bool Engine::IsInvoking(const Component* owner, const std::string& op) const {
  for (auto& iv : invokes_) {
    if (iv.owner == owner && iv.op == op && !iv.dead) return true;
  }
  return false;
}

namespace detail {
void SuspendCurrent(std::coroutine_handle<> leaf, WaitKind kind, double amount,
                    std::function<bool()> pred) {
  if (Engine* e = Engine::current()) e->SuspendCurrent(leaf, int(kind), amount, std::move(pred));
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Time.

static Engine& E() {
  return *Engine::current();
}
double Time::time() {
  return E().time();
}
float Time::deltaTime() {
  return E().deltaTime();
}
double Time::realTime() {
  return E().realTime();
}
float Time::realDeltaTime() {
  return E().realDeltaTime();
}
float Time::timeScale() {
  return E().timeScale();
}
void Time::SetTimeScale(float s) {
  E().SetTimeScale(s);
}
float Time::fixedDeltaTime() {
  return E().fixedDeltaTime();
}
void Time::SetFixedDeltaTime(float s) {
  E().SetFixedDeltaTime(s);
}
int64_t Time::frameCount() {
  return E().frameCount();
}
int Time::targetFrameRate() {
  return E().targetFrameRate();
}
void Time::SetTargetFrameRate(int f) {
  E().SetTargetFrameRate(f);
}

}  // namespace md
