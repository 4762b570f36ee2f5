#include "engine/core/routine.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace md {

namespace {
// Size classes of 64 bytes up to 4 KiB; bigger frames go to the heap.
constexpr std::size_t kClass = 64;
constexpr std::size_t kClasses = 64;
std::vector<void*>& FreeList(std::size_t c) {
  // Never destroyed: frames freed by static destructors after main still
  // find their list, and the pooled frames stay reachable to the end.
  static auto* lists = [] {
    auto* l = new std::vector<void*>[kClasses];
    // Room for the frames of many routines at once, so that freeing one
    // does not grow its list mid-frame.
    for (std::size_t k = 0; k < kClasses; ++k) l[k].reserve(256);
    return l;
  }();
  return lists[c];
}
}  // namespace

// Under the address sanitizer frames go straight to the heap, so that a use
// of a freed routine frame is reported instead of landing in a pooled one.
#if defined(__SANITIZE_ADDRESS__)
#define MD_ROUTINE_FRAME_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MD_ROUTINE_FRAME_POOL 0
#endif
#endif
#ifndef MD_ROUTINE_FRAME_POOL
#define MD_ROUTINE_FRAME_POOL 1
#endif

void* RoutineFrameAlloc(std::size_t size) {
  if (!MD_ROUTINE_FRAME_POOL) return ::operator new(size);
  const std::size_t c = (size + kClass - 1) / kClass;
  if (c >= kClasses) return ::operator new(size);
  auto& list = FreeList(c);
  if (!list.empty()) {
    void* p = list.back();
    list.pop_back();
    return p;
  }
  // A new frame: its list gets room for every frame of its class now, while
  // this allocates anyway, so handing frames back never grows the list.
  static std::size_t made[kClasses] = {};
  if (list.capacity() < ++made[c]) list.reserve(2 * made[c]);
  return ::operator new(c* kClass);
}

void RoutineFrameFree(void* p, std::size_t size) {
  if (!MD_ROUTINE_FRAME_POOL) {
    ::operator delete(p);
    return;
  }
  const std::size_t c = (size + kClass - 1) / kClass;
  if (c >= kClasses) {
    ::operator delete(p);
    return;
  }
  FreeList(c).push_back(p);
}

void Routine::promise_type::unhandled_exception() {
  error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    spdlog::error("a timed routine ended with an error: {}", e.what());
  } catch (...) {
    spdlog::error("a timed routine ended with an unknown error");
  }
}

}  // namespace md
