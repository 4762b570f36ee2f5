#pragma once
// Days since the first start on this device. Day zero is stamped once, in the
// packed 64-bit local date-time form (bit 63 set, bit 62 clear, bits 0..61 the
// instant in 100 ns ticks since 0001-01-01 00:00 UTC), as decimal text under
// "retentionStamp". The day is computed when the tracker is made; a negative
// day (the clock was set back before day zero) is recomputed at each use.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/platform/wall_clock.h"

namespace Vastel {

class Retention {
 public:
  static constexpr const char* RETENTION_TIMESTAMP = "retentionStamp";

  Retention();

  int day = -1;  // whole days from day zero to the last update; negative: not yet computed
  int Day();

  // Today at `hour`:00 local time, keeping the seconds of the current minute.
  static md::platform::WallTime GetToday(int hour);

  // The packed form and back.
  static int64_t ToBinary(md::platform::WallTime t);
  static md::platform::WallTime FromBinary(int64_t packed);
  // Whole days from `from` to `to` in local wall-clock time, truncated toward zero.
  static int WholeLocalDays(md::platform::WallTime from, md::platform::WallTime to);

 private:
  void StampDayZero();
  void UpdateDay();
};

}  // namespace Vastel
