#pragma once
// Game time and real time as the components read them. Values belong to the
// running Engine; outside a frame they hold the last frame's values.
#include <cstdint>

namespace md {

class Time {
 public:
  // Game time: scaled by timeScale; stands still while the scale is 0.
  static double time();
  static float deltaTime();
  // Real time since start-up from the engine's clock, unscaled.
  static double realTime();
  static float realDeltaTime();
  static float timeScale();
  static void SetTimeScale(float scale);
  // The physics step ("fixed delta time").
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float step);
  // The next fixed step comes one full step of game time from now. What
  // begins here (a game's round) then meets its steps at the same times
  // whenever it begins, however long the time before it was.
  static void RestartFixedSteps();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
};

}  // namespace md
