/*
 * Supplies the current time from a replaceable source under a mutex, and converts time points to
 * Unix seconds, local offset and UTC date.
 */
#include "engine/platform/wall_clock.h"

#include <ctime>
#include <mutex>

namespace md::platform {

namespace {
std::mutex g_mutex;
std::function<WallTime()> g_now;
}  // namespace

WallTime WallNow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The replacement runs with the lock held, so it must not call WallNow or SetWallClock itself.
  return g_now ? g_now() : std::chrono::system_clock::now();
}

void SetWallClock(std::function<WallTime()> now) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_now = std::move(now);
}

int64_t UnixSeconds(WallTime t) {
  // Rounds down even before 1970: -0.5 s gives -1, not 0.
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

int64_t LocalOffsetSeconds(WallTime t) {
  const std::time_t s = std::time_t(UnixSeconds(t));
  std::tm local{};
  localtime_r(&s, &local);
  return local.tm_gmtoff;
}

std::string UtcShortDate(WallTime t) {
  const std::time_t s = std::time_t(UnixSeconds(t));
  std::tm utc{};
  gmtime_r(&s, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
  return buf;
}

}  // namespace md::platform
