/*
 * Works out how many local calendar days have passed since the first launch. The constructor
 * stores a stamp of the current day if none exists, then reads it back and compares it with the
 * clock. The stamp is decimal text of a 64-bit number: UTC ticks of 100 ns since 0001-01-01 in the
 * low 62 bits and a marker in the top bit. Text that does not parse or lies out of range is
 * replaced, and counting starts over.
 */
#include "services/analytics/retention.h"

#include <spdlog/spdlog.h>

#include <ctime>

#include "engine/prefs/prefs.h"

namespace Vastel {

using md::PlayerPrefs;
namespace platform = md::platform;

namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr int64_t kUnixEpochTicks =
    621'355'968'000'000'000;  // 1970-01-01 in ticks since 0001-01-01
// This is the sign bit, so a stored stamp reads as a negative decimal number; kTicksMask strips it
// again.
constexpr uint64_t kLocalKind = uint64_t(1) << 63;
constexpr int64_t kTicksCeiling = int64_t(1) << 62;
constexpr int64_t kTicksMask = kTicksCeiling - 1;

using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;

int64_t UtcTicks(platform::WallTime t) {
  // Floor, unlike a plain cast, also rounds moments before 1970 down to the earlier tick.
  return std::chrono::floor<Ticks>(t.time_since_epoch()).count() + kUnixEpochTicks;
}
platform::WallTime FromUtcTicks(int64_t ticks) {
  return platform::WallTime(
      std::chrono::duration_cast<platform::WallTime::duration>(Ticks(ticks - kUnixEpochTicks)));
}
int64_t LocalTicks(platform::WallTime t) {
  return UtcTicks(t) + platform::LocalOffsetSeconds(t) * kTicksPerSecond;
}
// The clock's time points count nanoseconds in 64 bits: about 292 years
// either side of 1970. A stamp outside 1700..2200 cannot be converted (and
// is no first-launch date).
constexpr int64_t kTicksPerYear = 365 * kTicksPerDay + kTicksPerDay / 4;
constexpr int64_t kStampLow = kUnixEpochTicks - 270 * kTicksPerYear;
constexpr int64_t kStampHigh = kUnixEpochTicks + 230 * kTicksPerYear;
bool StampInRange(int64_t packed) {
  int64_t ticks = packed & kTicksMask;
  // Undoes the wrap made by ToBinary, so the limits below are compared with the true tick count.
  if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
  return ticks >= kStampLow && ticks <= kStampHigh;
}
}  // namespace

Retention::Retention() {
  day = -1;
  StampDayZero();
  UpdateDay();
}

int Retention::Day() {
  if (day < 0) UpdateDay();
  return day;
}

platform::WallTime Retention::GetToday(int hour) {
  const platform::WallTime now = platform::WallNow();
  const std::time_t s = std::time_t(platform::UnixSeconds(now));
  std::tm local{};
  localtime_r(&s, &local);
  // Shifts by whole hours and minutes and leaves the seconds: at 14:35:20, hour 0 gives 00:00:20
  // today.
  return now + std::chrono::hours(hour - local.tm_hour) - std::chrono::minutes(local.tm_min);
}

int64_t Retention::ToBinary(platform::WallTime t) {
  int64_t ticks = UtcTicks(t);
  if (ticks < 0) ticks += kTicksCeiling;
  return int64_t(uint64_t(ticks & kTicksMask) | kLocalKind);
}

platform::WallTime Retention::FromBinary(int64_t packed) {
  int64_t ticks = packed & kTicksMask;
  // A stamp of a moment before 0001-01-01 was stored as 2^62 plus its count.
  if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
  return FromUtcTicks(ticks);
}

int Retention::WholeLocalDays(platform::WallTime from, platform::WallTime to) {
  // Both moments use the local offset, so the count follows local days and not UTC ones. From
  // Monday 00:00 to Wednesday 09:00 is 57 hours, and the integer division gives 2.
  return int((LocalTicks(to) - LocalTicks(from)) / kTicksPerDay);
}

void Retention::StampDayZero() {
  // Written only when the key is absent, so later launches keep the first date.
  if (!PlayerPrefs::HasKey(RETENTION_TIMESTAMP)) {
    PlayerPrefs::SetString(RETENTION_TIMESTAMP, std::to_string(ToBinary(GetToday(0))));
  }
}

void Retention::UpdateDay() {
  const std::string text = PlayerPrefs::GetString(RETENTION_TIMESTAMP);
  int64_t packed = 0;
  try {
    size_t used = 0;
    packed = std::stoll(text, &used);
    // stoll stops at the first character that is not a digit, so "123abc" would pass as 123;
    // comparing the lengths rejects it.
    if (used != text.size()) throw std::invalid_argument("trailing characters");
    // Has to come before FromBinary, whose conversion to the clock's nanoseconds would overflow on
    // a far-off date.
    if (!StampInRange(packed)) throw std::out_of_range("outside the dates a stamp can hold");
  } catch (const std::exception&) {
    // Never written in another form; a hand-edited store counts from now.
    spdlog::warn(
        "retention: \"{}\" holds '{}', not a date stamp of 1700..2200; counting from today",
        RETENTION_TIMESTAMP, text);
    // Saving the new stamp lets the next launch count from it instead of failing on the same text
    // again.
    PlayerPrefs::SetString(RETENTION_TIMESTAMP, std::to_string(ToBinary(GetToday(0))));
    packed = ToBinary(GetToday(0));
  }
  day = WholeLocalDays(FromBinary(packed), platform::WallNow());
}

}  // namespace Vastel
