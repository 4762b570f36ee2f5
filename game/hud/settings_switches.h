#pragma once
// The settings panel's switches, apart from the HUD: which way the stored
// keys set each of them when the game starts, and how a switch shows its
// state (its image's look, and its knob on one side or the other).
#include <vector>

namespace md {

class Object;
struct Sprite;

namespace settings_switches {

// The switches in the panel's order (the HUD's settingBtns).
enum Index { kSound = 0, kVibration = 1, kMusic = 2, kReduceMotion = 3, kShapes = 4 };

struct States {
  bool sound = true;
  bool vibration = true;
  bool music = true;
  bool reduceMotion = false;
  bool shapes = false;
};

// The states the stored keys give. Sound, vibration and music are on unless
// their key holds anything but 0 (inverted keys: a saved game writes 1 for
// off); reduce motion is on only for exactly 1; the shapes for anything
// above 0.
States Stored();

// Shows switch `index` of `buttons` as `on`: its state image (child 0) gets
// looks[0] (on) or looks[1] (off), and its knob (child 1) jumps to the other
// side. The scene places every knob at "on", so a switch flips once for
// each change. A missing switch, image or look is passed over.
void Flip(const std::vector<Object*>& buttons, const std::vector<Sprite*>& looks, int index,
          bool on);

}  // namespace settings_switches
}  // namespace md
