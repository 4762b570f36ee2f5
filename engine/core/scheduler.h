#pragma once
// Timed routines and delayed calls: the coroutines components start
// (StartRoutine) with their waits (game seconds, real seconds, the next frame,
// a condition), and operations called by name after a game-time delay
// (Invoke). A wait ends on the first frame at which its time has passed; the
// engine resumes what is due once a frame, after Update.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"

namespace md {

class Component;
class Engine;

class Scheduler {
 public:
  // The engine gives the time and the frame number the waits are read against.
  explicit Scheduler(const Engine& engine) : engine_(engine) {}

  void StartRoutine(Component* owner, std::string_view name, Routine r);
  void StopRoutine(Component* owner, std::string_view name);
  void StopAllRoutines(Component* owner);
  bool IsRoutineRunning(const Component* owner, std::string_view name) const;
  void Invoke(Component* owner, const std::string& op, float delay);
  // Every call of the owner's when `op` is null.
  void CancelInvoke(Component* owner, const std::string* op);
  // The running routine waits (kind as WaitKind) from here.
  void SuspendCurrent(std::coroutine_handle<> leaf, int kind, double amount,
                      std::function<bool()> pred);

  // Resumes the routines whose wait has ended, then the due delayed calls.
  void RunDue();
  // A component that is gone: its routines end and its calls are dropped.
  void Forget(Component* c);
  // Drops the entries of ended routines.
  void Compact();
  // Room for `n` routines, made when components load rather than when they wake.
  void Reserve(size_t n) {
    if (routines_.capacity() < n) routines_.reserve(n);
  }
  size_t capacity() const { return routines_.capacity(); }
  void Clear();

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

  void ResumeEntry(size_t index);
  bool Due(const RoutineEntry& r) const;
  void RunInvokes();

  const Engine& engine_;
  std::vector<RoutineEntry> routines_;
  int currentRoutine_ = -1;
  bool routinesDirty_ = false;
  std::vector<InvokeEntry> invokes_;
};

}  // namespace md
