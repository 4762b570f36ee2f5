#pragma once
// The calendar clock (UTC and local time), which the daily report, the custom
// user id and the retention count read. Tests move it with SetWallClock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace md::platform {

using WallTime = std::chrono::system_clock::time_point;

WallTime WallNow();
// Replaces the clock (nullptr: the system clock again).
void SetWallClock(std::function<WallTime()> now);

int64_t UnixSeconds(WallTime t);
// Offset of local time from UTC at `t`, in seconds (east positive).
int64_t LocalOffsetSeconds(WallTime t);
// "2026-12-23": the UTC calendar date.
std::string UtcShortDate(WallTime t);

}  // namespace md::platform
