#include "engine/platform/main_thread.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"

namespace md::platform {

namespace {

// Never destroyed: a worker finishing during static destruction still finds
// the gate (closed) instead of freed memory.
class MainThreadKeeper;
struct Gate {
  std::mutex mutex;
  Engine* engine = nullptr;
  MainThreadKeeper* keeper = nullptr;  // main thread only
};
Gate& TheGate() {
  static Gate* g = new Gate;
  return *g;
}

struct Timer {
  TimerId id;
  double due;
  std::function<void()> fn;
};

struct AsideJob {
  int64_t startFrame;
  std::future<void> work;
  std::function<void()> then;
};

// Runs due timers and the continuations of work set aside at the start of
// each frame. Main thread only.
class TimerPump final : public EngineModule {
 public:
  std::vector<Timer> timers;
  std::vector<AsideJob> aside;
  TimerId nextId = 0;

  void BeginFrame() override {
    Engine* e = Engine::current();
    if (!e) return;
    RunAside(*e);
    if (timers.empty()) return;
    const double now = e->clock().Now();
    // Take the due ones first: a callback may add or cancel timers.
    std::vector<Timer> due;
    for (auto it = timers.begin(); it != timers.end();) {
      if (it->due <= now + 1e-9) {
        due.push_back(std::move(*it));
        it = timers.erase(it);
      } else {
        ++it;
      }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    for (auto& t : due) t.fn();
  }

  // Every job started before this frame ends now, in the order started.
  void RunAside(Engine& e) {
    if (aside.empty()) return;
    std::vector<AsideJob> ready;
    for (auto it = aside.begin(); it != aside.end();) {
      if (it->startFrame < e.frameCount()) {
        ready.push_back(std::move(*it));
        it = aside.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& j : ready) {
      j.work.wait();
      j.then();
    }
  }
};
TimerPump& Pump() {
  static TimerPump* p = new TimerPump;
  return *p;
}

// Lives in the engine's persistent scene; its destruction at engine shutdown
// closes the gate and drops the timers of that engine.
class MainThreadKeeper final : public Component {
 public:
  Engine* owner = nullptr;
  std::vector<std::function<void()>> atShutdown;
  void OnDestroy() override {
    auto hooks = std::move(atShutdown);
    for (auto& fn : hooks) fn();
    Gate& g = TheGate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.engine == owner) {
      g.engine = nullptr;
      g.keeper = nullptr;
      Pump().timers.clear();
      Pump().aside.clear();
    }
  }
};

}  // namespace

bool BindMainThread() {
  Engine* e = Engine::current();
  if (!e) return false;
  Gate& g = TheGate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.engine == e) return true;
  }
  // A new engine (tests make one after another): forget the old one's timers
  // and continuations.
  Pump().timers.clear();
  Pump().aside.clear();
  Object* holder = e->CreateObject("[MainThread]");
  e->DontDestroyOnLoad(holder);
  MainThreadKeeper* keeper = holder->AddComponent<MainThreadKeeper>();
  keeper->owner = e;
  e->AddModule(&Pump());
  std::lock_guard<std::mutex> lock(g.mutex);
  g.engine = e;
  g.keeper = keeper;
  return true;
}

bool PostToMainThread(std::function<void()> fn) {
  Gate& g = TheGate();
  // Posting under the lock: the keeper's OnDestroy waits for a post in
  // progress, and no post starts after it.
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.engine) return false;
  g.engine->Post(std::move(fn));
  return true;
}

TimerId AfterRealSeconds(double seconds, std::function<void()> fn) {
  if (!BindMainThread()) return 0;
  TimerPump& p = Pump();
  const TimerId id = ++p.nextId;
  p.timers.push_back(
      Timer{id, Engine::current()->clock().Now() + std::max(0.0, seconds), std::move(fn)});
  return id;
}

bool RunAside(std::function<void()> work, std::function<void()> then) {
  if (!BindMainThread()) return false;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // No threads: the work runs on the main thread when its frame waits for it.
  const auto how = std::launch::deferred;
#else
  const auto how = std::launch::async;
#endif
  Pump().aside.push_back(
      AsideJob{Engine::current()->frameCount(), std::async(how, std::move(work)), std::move(then)});
  return true;
}

void CancelTimer(TimerId id) {
  auto& t = Pump().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; }), t.end());
}

double RealNow() {
  Engine* e = Engine::current();
  return e ? e->clock().Now() : 0.0;
}

}  // namespace md::platform

namespace md::platform {

void AtEngineShutdown(std::function<void()> fn) {
  if (!BindMainThread()) return;
  TheGate().keeper->atShutdown.push_back(std::move(fn));
}

}  // namespace md::platform
