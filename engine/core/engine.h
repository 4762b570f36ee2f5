#pragma once
// The engine: owns the scenes, the time values, the component update lists,
// the timed routines and delayed calls, and runs one frame in this order:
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

// A scene loading in the background, held back until allowed to activate.
class AsyncLoad {
 public:
  bool allowSceneActivation = true;
  bool isDone() const { return done_; }
  // 0.9 once loaded and waiting for activation, 1 when done.
  float progress() const { return done_ ? 1.f : (built_ ? 0.9f : 0.f); }
  const std::string& error() const { return error_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  int buildIndex_ = -1;
  std::future<SceneDoc> parse_;
  std::unique_ptr<Scene> built_;
  std::string error_;
  bool done_ = false;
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
  void SetScenesDir(const std::filesystem::path& dir) { scenesDir_ = dir; }
  const std::filesystem::path& scenesDir() const { return scenesDir_; }
  // Build list: index 0 is the boot scene, 1 the game scene.
  void SetBuildScenes(std::vector<std::string> names) { buildScenes_ = std::move(names); }
  int BuildIndexOf(const std::string& name) const;
  // Loads and activates at once (start-up, tests). Returns false with the
  // message in `error` when the scene is refused; nothing is then created.
  bool LoadSceneNow(const std::string& name, std::string* error = nullptr);
  bool LoadSceneFromJson(const nlohmann::json& doc, const std::string& label,
                         std::string* error = nullptr);
  // Replaces the current scene at the end of this frame.
  void LoadScene(const std::string& name);
  void LoadScene(int buildIndex);
  std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name);
  Scene* activeScene() const { return active_.get(); }
  Scene& persistentScene() { return persistent_; }
  void DontDestroyOnLoad(Object* o);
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
  void StartRoutine(Component* owner, std::string_view name, Routine r);
  void StopRoutine(Component* owner, std::string_view name);
  void StopAllRoutines(Component* owner);
  bool IsRoutineRunning(const Component* owner, std::string_view name) const;
  int runningRoutines() const;
  void Invoke(Component* owner, const std::string& op, float delay);
  void CancelInvoke(Component* owner, const std::string* op);
  bool IsInvoking(const Component* owner, const std::string& op) const;
  void SuspendCurrent(std::coroutine_handle<> leaf, int kind, double amount,
                      std::function<bool()> pred);

 private:
  // A routine's name, kept in the entry when it is short (they all are), so
  // starting one during play does not allocate.
  class RoutineName {
   public:
    void Set(std::string_view s) {
      if (s.size() < sizeof(text_)) {
        s.copy(text_, s.size());
        size_ = uint8_t(s.size());
        long_.clear();
      } else {
        size_ = kLong;
        long_.assign(s);
      }
    }
    std::string_view view() const {
      return size_ == kLong ? std::string_view(long_) : std::string_view(text_, size_);
    }
    bool operator==(std::string_view s) const { return view() == s; }

   private:
    static constexpr uint8_t kLong = 255;
    char text_[39] = {};
    uint8_t size_ = 0;
    std::string long_;
  };
  struct RoutineEntry {
    Component* owner = nullptr;
    RoutineName name;
    Routine root;
    std::coroutine_handle<> leaf;
    int kind = 0;
    double target = 0;
    int64_t startFrame = 0;
    std::function<bool()> pred;
    bool dead = false;
    bool running = false;
  };
  struct InvokeEntry {
    Component* owner = nullptr;
    std::string op;
    double at = 0;
    bool dead = false;
  };

  void ActivateScene(std::unique_ptr<Scene> s);
  void SwapScene(std::unique_ptr<Scene> s);
  void DestroyNow(Object* o);
  void DestroyComponentNow(Component* c);
  void FlushStarts();
  void RunRoutines();
  void ResumeEntry(size_t index);
  void CompactLists();
  // Takes a component out of the per-frame list (disabled or gone).
  void DropTicker(Component* c);
  void ProcessDeferred();
  template <class Fn>
  void SendToBehaviours(Fn&& fn);
  std::shared_ptr<AsyncLoad> MakeAsync(const std::string& name, int index);

  static Engine* current_;
  uint64_t id_;
  Clock* clock_;
  std::vector<EngineModule*> modules_;
  std::filesystem::path scenesDir_ = "scenes";
  std::vector<std::string> buildScenes_ = {"boot", "game"};
  std::unique_ptr<Scene> active_;
  Scene persistent_{"DontDestroyOnLoad"};
  std::string pendingLoad_;
  int pendingLoadIndex_ = -1;
  std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;

  std::vector<Component*> behaviours_;  // every enabled component, for the broadcasts
  // The enabled components whose type has a FixedUpdate, Update or
  // LateUpdate of its own, in the order they were enabled: the frame loops
  // run over these only.
  std::vector<Component*> tickers_;
  bool behavioursDirty_ = false;
  std::vector<Component*> pendingStart_;
  std::vector<Object*> destroyObjects_;
  std::vector<Component*> destroyComponents_;

  std::vector<RoutineEntry> routines_;
  size_t liveComponents_ = 0;  // components loaded (scenes and copies), for the lists' room
  int currentRoutine_ = -1;
  bool routinesDirty_ = false;
  std::vector<InvokeEntry> invokes_;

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
};

}  // namespace md
