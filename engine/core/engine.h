#pragma once
// The engine: runs the frame loop over the component update lists and keeps
// the time values; its Scheduler holds the timed routines and delayed calls,
// its SceneLoader the scenes. One frame runs in this order:
//   1) time: real delta (clamped to 1/3 s), game delta = real delta x time scale
//   2) work posted to the main thread, then the modules' BeginFrame (platform
//      events into the input state, due real-time timers): all of it sees
//      this frame's time
//   3) fixed steps while the accumulator holds one: FixedUpdate, then the
//      modules' FixedStep (the physics world steps and delivers triggers)
//   4) Update
//   5) timed routines and delayed calls resume
//   6) modules' AfterRoutines (tweens advance)
//   7) LateUpdate (the camera brain)
//   8) deferred destroys, scene switches
//   9) modules' EndFrame (render)
#include <atomic>
#include <coroutine>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"
#include "engine/core/scheduler.h"

namespace md {

class EngineModule {
 public:
  virtual ~EngineModule() = default;
  virtual void BeginFrame() {}
  virtual void FixedStep(float /*dt*/) {}
  virtual void AfterRoutines() {}
  virtual void EndFrame() {}
  // A scene became active (after its Awake and OnEnable calls).
  virtual void SceneActivated(Scene&) {}
  virtual void UnloadUnusedAssets() {}
};

class Engine {
 public:
  explicit Engine(Clock& clock);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine* current();
  // Unique per engine made in this process (an address may be reused).
  uint64_t id() const { return id_; }

  // Modules are not owned; they must outlive their registration.
  void AddModule(EngineModule* m);
  void RemoveModule(EngineModule* m);

  void Frame();
  Clock& clock() { return *clock_; }
  void SetClock(Clock& c) { clock_ = &c; }

  // Scenes.
  void SetScenesDir(const std::filesystem::path& dir) { scenes_.SetScenesDir(dir); }
  const std::filesystem::path& scenesDir() const { return scenes_.scenesDir(); }
  // The build index of a scene of the registered build list (RegisterBuildScenes), or -1.
  int BuildIndexOf(const std::string& name) const { return scenes_.BuildIndexOf(name); }
  // Loads and activates at once (start-up, tests). Returns false with the
  // message in `error` when the scene is refused; nothing is then created.
  bool LoadSceneNow(const std::string& name, std::string* error = nullptr) {
    return scenes_.LoadNow(name, error);
  }
  bool LoadSceneFromJson(const nlohmann::json& doc, const std::string& label,
                         std::string* error = nullptr) {
    return scenes_.LoadFromJson(doc, label, error);
  }
  // Replaces the current scene at the end of this frame.
  void LoadScene(const std::string& name) { scenes_.Load(name); }
  void LoadScene(int buildIndex) { scenes_.Load(buildIndex); }
  std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name) {
    return scenes_.LoadAsync(name);
  }
  Scene* activeScene() const { return scenes_.active(); }
  Scene& persistentScene() { return scenes_.persistent(); }
  void DontDestroyOnLoad(Object* o) { scenes_.DontDestroyOnLoad(o); }
  SceneLoader& scenes() { return scenes_; }
  void UnloadUnusedAssets();

  // A new active root object in the active scene.
  Object* CreateObject(const std::string& name);
  Object* Find(const std::string& path) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    T* found = nullptr;
    ForEachObject([&](Object& o) {
      if (found || (!includeInactive && !o.activeInHierarchy())) return;
      found = o.GetComponent<T>();
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    ForEachObject([&](Object& o) {
      if (includeInactive || o.activeInHierarchy()) o.GetComponents<T>(out);
    });
    return out;
  }
  void ForEachObject(const std::function<void(Object&)>& fn) const;

  // Work handed in from other threads, run at the start of the next frame.
  void Post(std::function<void()> fn);
  // Ends the frame loop; a nonzero code is the program's exit status.
  void RequestQuit(int exitCode = 0) {
    quit_ = true;
    if (exitCode) exitCode_ = exitCode;
  }
  bool quitRequested() const { return quit_; }
  int exitCode() const { return exitCode_; }

  // The application's focus and pause state, set by the platform (window
  // focus, minimise, the phone sending the app to the background) or by a
  // test. A change reaches every active and enabled component at once, in
  // update order; setting the state it already has sends nothing. A resume
  // leaves out the paused time: the next frame's step starts at the resume.
  void SetApplicationFocus(bool hasFocus);
  void SetApplicationPaused(bool paused);
  bool applicationHasFocus() const { return hasFocus_; }
  bool applicationPaused() const { return paused_; }

  // Time values (read through md::Time).
  double time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  double realTime() const { return realTime_; }
  float realDeltaTime() const { return realDelta_; }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  float fixedDeltaTime() const { return fixedDt_; }
  void SetFixedDeltaTime(float s) { fixedDt_ = s > 0.0001f ? s : 0.0001f; }
  // Starts the fixed steps' count again from here: the next step comes one
  // full step of game time later.
  void RestartFixedSteps() { fixedAccumulator_ = 0; }
  int64_t frameCount() const { return frameCount_; }
  int targetFrameRate() const { return targetFps_; }
  void SetTargetFrameRate(int f) { targetFps_ = f; }
  bool inFixedStep() const { return inFixedStep_; }

  // Lifecycle plumbing used by Object and Component.
  void ComponentEnabled(Component* c);
  void ComponentDisabled(Component* c);
  void ScheduleDestroy(Object* o);
  void ScheduleDestroy(Component* c);
  void ComponentGone(Component* c);

  // Routines and delayed calls.
  // Room in the update, start and routine lists for `n` more components (a
  // scene's, a copy's), made when they load rather than when they wake.
  void MakeRoomForComponents(size_t n);
  void StartRoutine(Component* owner, std::string_view name, Routine r) {
    scheduler_.StartRoutine(owner, name, std::move(r));
  }
  void StopRoutine(Component* owner, std::string_view name) { scheduler_.StopRoutine(owner, name); }
  void StopAllRoutines(Component* owner) { scheduler_.StopAllRoutines(owner); }
  bool IsRoutineRunning(const Component* owner, std::string_view name) const {
    return scheduler_.IsRoutineRunning(owner, name);
  }
  void Invoke(Component* owner, const std::string& op, float delay) {
    scheduler_.Invoke(owner, op, delay);
  }
  void CancelInvoke(Component* owner, const std::string* op) { scheduler_.CancelInvoke(owner, op); }
  void SuspendCurrent(std::coroutine_handle<> leaf, int kind, double amount,
                      std::function<bool()> pred) {
    scheduler_.SuspendCurrent(leaf, kind, amount, std::move(pred));
  }
  Scheduler& scheduler() { return scheduler_; }

 private:
  friend class SceneLoader;
  void DestroyNow(Object* o);
  void DestroyComponentNow(Component* c);
  void FlushStarts();
  void CompactLists();
  // Takes a component out of the per-frame list (disabled or gone).
  void DropTicker(Component* c);
  void ProcessDeferred();
  template <class Fn>
  void SendToBehaviours(Fn&& fn);

  static Engine* current_;
  uint64_t id_;
  Clock* clock_;
  std::vector<EngineModule*> modules_;

  std::vector<Component*> behaviours_;  // every enabled component, for the broadcasts
  // The enabled components whose type has a FixedUpdate, Update or
  // LateUpdate of its own, in the order they were enabled: the frame loops
  // run over these only.
  std::vector<Component*> tickers_;
  bool behavioursDirty_ = false;
  std::vector<Component*> pendingStart_;
  std::vector<Object*> destroyObjects_;
  std::vector<Component*> destroyComponents_;

  size_t liveComponents_ = 0;  // components loaded (scenes and copies), for the lists' room

  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> postedRun_;

  double time_ = 0, realTime_ = 0, lastClock_ = 0;
  float deltaTime_ = 0, realDelta_ = 0, timeScale_ = 1, fixedDt_ = 0.02f;
  double fixedAccumulator_ = 0;
  int64_t frameCount_ = 0;
  int targetFps_ = -1;
  bool quit_ = false;
  int exitCode_ = 0;
  bool inFixedStep_ = false;
  bool hasFocus_ = true;
  bool paused_ = false;

  Scheduler scheduler_{*this};
  SceneLoader scenes_{*this};
};

}  // namespace md
