/*
 * Takes over the process's malloc family and operator new and delete, forwarding each call to
 * glibc's __libc_ functions. Allocating calls pass through Counted(), which raises one shared
 * counter and, while tracing is on, writes the caller's stack to stderr. The operators forward to
 * __libc_malloc or __libc_memalign rather than to the malloc defined here, so one new counts once.
 * Releases are not counted, so the total only grows and a caller measures a stretch by subtracting
 * two readings.
 */
#include "bench/alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::int64_t> g_count{0};
std::atomic<bool> g_trace{false};
// Set while this thread is inside backtrace(), whose own allocations come back through Counted():
// they are still counted, but do not start another trace and recurse.
thread_local bool t_inTrace = false;

void Counted() {
  g_count.fetch_add(1, std::memory_order_relaxed);
  if (!g_trace.load(std::memory_order_relaxed) || t_inTrace) return;
  t_inTrace = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  static const char kSep[] = "---- allocation\n";
  (void)!write(2, kSep, sizeof kSep - 1);
  // Writes straight to the descriptor; backtrace_symbols() would allocate its result.
  backtrace_symbols_fd(frames, n, 2);
  t_inTrace = false;
}

void* Aligned(std::size_t n, std::size_t align) {
  Counted();
  // A zero-size request becomes one byte, so null can only mean failure.
  return __libc_memalign(align, n ? n : 1);
}

void* NewOrThrow(std::size_t n) {
  Counted();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* AlignedOrThrow(std::size_t n, std::align_val_t a) {
  if (void* p = Aligned(n, std::size_t(a))) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace md::bench {

std::int64_t Allocations() {
  return g_count.load(std::memory_order_relaxed);
}

void TraceAllocations(bool on) {
  // The environment is read once, on the first call.
  static const bool wanted = std::getenv("MD_ALLOC_TRACE") != nullptr;
  if (!wanted) return;
  if (on) {
    // backtrace() loads libgcc on its first call, which allocates: do it now.
    void* f[2];
    t_inTrace = true;
    backtrace(f, 2);
    t_inTrace = false;
  }
  g_trace.store(on);
}

}  // namespace md::bench

extern "C" {

void* malloc(size_t n) {
  Counted();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  Counted();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  // Counts one per call, even when the block is resized in place.
  Counted();
  return __libc_realloc(p, n);
}
void free(void* p) {
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  Counted();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  Counted();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16, so 24
  // is refused, uncounted and with *out untouched.
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  Counted();
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

void* operator new(std::size_t n) {
  return NewOrThrow(n);
}
void* operator new[](std::size_t n) {
  return NewOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  Counted();
  return __libc_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  Counted();
  return __libc_malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AlignedOrThrow(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AlignedOrThrow(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Aligned(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Aligned(n, std::size_t(a));
}
// Every delete form ends in __libc_free, which takes plain and aligned blocks alike, so size and
// alignment are ignored.
void operator delete(void* p) noexcept {
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  __libc_free(p);
}
