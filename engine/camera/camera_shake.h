#pragma once
// CameraShake: a short, small shake of the view for the game's big moments.
// The offset (camera-space units) follows smooth noise and swells in and
// fades out over the shake's length; a stronger shake takes over from what is
// left of a weaker one. Only the picture moves: the camera's transform, and
// everything that reads it (follow, pointer rays), stays where it is. It runs
// in game time, so it stands still while the game does.
#include <glm/glm.hpp>

namespace md {

class CameraShake {
 public:
  // Starts a shake of at most `amplitude` units for `seconds`.
  static void Start(float amplitude, float seconds);
  static void Stop();
  // The view's offset now (zero when no shake runs).
  static glm::vec3 Offset();
  static bool running();
  // Shakes started since the last reset (for tests and scripted players).
  static int count();
  static void ResetCount();
};

}  // namespace md
