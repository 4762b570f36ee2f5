#pragma once
// Haptics: light, medium and heavy impacts. Every impact is counted, so
// tests and scripted players can see them. A desktop has no vibration motor, so in
// presentation mode an impact shakes the view a little instead (stronger
// and longer for heavier impacts); a phone's browser also vibrates; headless
// runs only count.
#include <glm/glm.hpp>

namespace md {

enum class Impact { Light = 0, Medium = 1, Heavy = 2 };

class Haptics {
 public:
  static void Play(Impact kind);
  static void Light() { Play(Impact::Light); }
  static void Medium() { Play(Impact::Medium); }
  static void Heavy() { Play(Impact::Heavy); }

  static int count(Impact kind);
  static int total();
  static void ResetCounts();

  // Presentation mode turns the screen shake on.
  static void SetShakeEnabled(bool on);
  // Held back (a player who asked for less motion): the view stays still,
  // impacts are still counted and a phone still vibrates.
  static void SetShakeHeld(bool held);
  // The view offset of the running shake, in camera-space units (zero when
  // none runs or the shake is off).
  static glm::vec3 ShakeOffset();
};

}  // namespace md
