#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Routine FailDelay() {
//     ResetNow();
//     co_await Seconds(2);   // game time
//     isReset = false;
//   }
//   StartRoutine("FailDelay", FailDelay());
//
// Waits: Seconds (game time), RealSeconds, NextFrame, Until(pred). A wait ends
// on the first frame at which its time has passed. A routine may co_await
// another Routine, which then runs as a part of it.
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

namespace md {

// Coroutine frames come from a size-classed free list, so starting routines
// during play does not touch the heap once the pool has warmed up.
void* RoutineFrameAlloc(std::size_t size);
void RoutineFrameFree(void* p, std::size_t size);

class Routine {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto c = h.promise().continuation;
        return c ? c : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    static void* operator new(std::size_t n) { return RoutineFrameAlloc(n); }
    static void operator delete(void* p, std::size_t n) { RoutineFrameFree(p, n); }
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  bool valid() const { return bool(h_); }
  bool done() const { return !h_ || h_.done(); }
  std::coroutine_handle<promise_type> handle() const { return h_; }
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

  // co_await child: runs the child inside the awaiting routine.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    h_.promise().continuation = parent;
    return h_;
  }
  void await_resume() const noexcept {}

 private:
  std::coroutine_handle<promise_type> h_;
};

namespace detail {
enum class WaitKind { kNone, kSeconds, kRealSeconds, kNextFrame, kUntil };
// Registers the wait of the routine being resumed; defined by the scheduler.
void SuspendCurrent(std::coroutine_handle<> leaf, WaitKind kind, double amount,
                    std::function<bool()> pred);
}  // namespace detail

struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    detail::SuspendCurrent(h, detail::WaitKind::kSeconds, seconds, nullptr);
  }
  void await_resume() const noexcept {}
};

struct RealSeconds {
  double seconds;
  explicit RealSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    detail::SuspendCurrent(h, detail::WaitKind::kRealSeconds, seconds, nullptr);
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    detail::SuspendCurrent(h, detail::WaitKind::kNextFrame, 0, nullptr);
  }
  void await_resume() const noexcept {}
};

// Waits until `pred` holds (checked once a frame). g++ 12 may destroy the
// temporaries of a co_await expression twice, so this awaitable keeps its
// predicate behind a plain pointer (nothing to destroy twice), and a predicate
// that captures owning values should be a named local:
//   auto done = [op] { return op->isDone; };
//   co_await Until(done);
struct Until {
  std::function<bool()>* pred;
  explicit Until(std::function<bool()> p) : pred(new std::function<bool()>(std::move(p))) {}
  bool await_ready() const { return (*pred)(); }
  void await_suspend(std::coroutine_handle<> h) {
    std::function<bool()> owned = std::move(*pred);
    delete pred;
    pred = nullptr;
    detail::SuspendCurrent(h, detail::WaitKind::kUntil, 0, std::move(owned));
  }
  void await_resume() {
    delete pred;  // only when the predicate held at once
    pred = nullptr;
  }
};

}  // namespace md
