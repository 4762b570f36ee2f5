#include "engine/physics/workers.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace md::physics {

namespace {

inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How a member waits for the next job: the jobs of one step follow each other
// within microseconds, steps come a frame apart. It spins (a hand-off between
// spinning members takes well under a microsecond; giving the core back and
// being woken costs tens of microseconds), then gives its core to whoever
// wants it for a while (on a busy machine the member it waits for may be the
// one that needs the core), then sleeps. The caller waits for the members the
// same way, without the sleep.
using Clock = std::chrono::steady_clock;
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kYieldTime = std::chrono::milliseconds(2);
constexpr int kSpinsPerClockRead = 64;

// Waits until done() holds, or (when `sleepy`) until the yield time has passed
// too; returns done().
template <class F>
bool Wait(F&& done, bool sleepy) {
  if (done()) return true;
  const Clock::time_point start = Clock::now();
  for (;;) {
    for (int i = 0; i < kSpinsPerClockRead; ++i) {
      Pause();
      if (done()) return true;
    }
    const auto waited = Clock::now() - start;
    if (waited < kSpinTime) continue;
    if (sleepy && waited > kSpinTime + kYieldTime) return false;
    std::this_thread::yield();
    if (done()) return true;
  }
}

}  // namespace

void Workers::SetCount(int count) {
  count = std::clamp(count, 1, 64);
  if (count == count_ && int(threads_.size()) == count - 1) return;
  Stop();
  count_ = count;
  quit_.store(false);
  start_ = epoch_.load();
  for (int part = 1; part < count_; ++part) threads_.emplace_back([this, part] { Loop(part); });
}

void Workers::Stop() {
  if (threads_.empty()) return;
  quit_.store(true);
  epoch_.fetch_add(1);
  epoch_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void Workers::Dispatch(void (*call)(void*, int), void* ctx) {
  call_ = call;
  ctx_ = ctx;
  pending_.store(count_ - 1);
  epoch_.fetch_add(1);
  if (sleepers_.load() > 0) epoch_.notify_all();
  call(ctx, 0);
  Wait([this] { return pending_.load(std::memory_order_acquire) == 0; }, false);
}

void Workers::Loop(int part) {
  // Jobs are dispatched only while no member is being started, so the first
  // job any member sees is the one after start_.
  uint32_t seen = start_;
  for (;;) {
    uint32_t now = seen;
    Wait(
        [&] {
          now = epoch_.load(std::memory_order_acquire);
          return now != seen;
        },
        true);
    if (now == seen) {
      sleepers_.fetch_add(1);
      epoch_.wait(seen);
      sleepers_.fetch_sub(1);
      continue;
    }
    seen = now;
    if (quit_.load()) return;
    call_(ctx_, part);
    pending_.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace md::physics
