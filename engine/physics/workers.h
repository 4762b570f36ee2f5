// A small fixed team of threads for the step: one job at a time, run by every
// member, the calling thread included. Jobs split their work into ranges that
// depend only on the work's size and the team's, never on timing, and write
// only what their own range owns, so a step gives the same bits with any team.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace md::physics {

class Workers {
 public:
  explicit Workers(int count = 1) { SetCount(count); }
  ~Workers() { Stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Members, the caller included (1: no threads at all).
  void SetCount(int count);
  int Count() const { return count_; }

  // Calls job(part) for every part in [0, Count()): part 0 on the caller.
  // Returns when all have returned.
  template <class F>
  void Run(F& job) {
    if (count_ == 1) {
      job(0);
      return;
    }
    Dispatch([](void* f, int part) { (*static_cast<F*>(f))(part); }, &job);
  }

  // Splits [0, n) into at most Count() contiguous ranges of at least `grain`
  // items and calls body(begin, end) for each.
  template <class F>
  void For(uint32_t n, uint32_t grain, F&& body) {
    const uint32_t parts = Parts(n, grain);
    if (parts <= 1) {
      if (n) body(0u, n);
      return;
    }
    auto job = [&](int part) {
      if (uint32_t(part) >= parts) return;
      body(Begin(n, parts, uint32_t(part)), Begin(n, parts, uint32_t(part) + 1));
    };
    Run(job);
  }

  // As For, with the range's part number: body(part, begin, end).
  template <class F>
  void ForParts(uint32_t n, uint32_t grain, F&& body) {
    const uint32_t parts = Parts(n, grain);
    if (parts <= 1) {
      body(0u, 0u, n);
      return;
    }
    auto job = [&](int part) {
      if (uint32_t(part) >= parts) return;
      body(uint32_t(part), Begin(n, parts, uint32_t(part)), Begin(n, parts, uint32_t(part) + 1));
    };
    Run(job);
  }

  uint32_t Parts(uint32_t n, uint32_t grain) const {
    const uint32_t most = grain ? (n + grain - 1) / grain : n;
    return std::min<uint32_t>(uint32_t(count_), std::max<uint32_t>(most, 1u));
  }
  static uint32_t Begin(uint32_t n, uint32_t parts, uint32_t part) {
    return uint32_t(uint64_t(n) * part / parts);
  }

 private:
  void Dispatch(void (*call)(void*, int), void* ctx);
  void Loop(int part);
  void Stop();

  int count_ = 1;
  std::vector<std::thread> threads_;
  void (*call_)(void*, int) = nullptr;
  void* ctx_ = nullptr;
  std::atomic<uint32_t> epoch_{0};
  uint32_t start_ = 0;  // the epoch members were started at
  std::atomic<int> pending_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> quit_{false};
};

}  // namespace md::physics
