#pragma once
// The sound device. Presentation mode opens it through SDL2_mixer; when the
// machine has no usable sound card it falls back to SDL's "dummy" driver
// with a warning, so the game runs silent rather than not at all. Headless
// runs never open it. Plays are counted per clip either way.
#include <string>
#include <utility>
#include <vector>

namespace md {

class Audio {
 public:
  // Opens the mixer; false (with an error logged) only if even the dummy
  // driver fails.
  static bool OpenDevice();
  static void CloseDevice();
  static bool deviceOpen();

  // Plays of a sound: the clips that count as it (see AudioClip::soundName).
  static int PlayCount(const std::string& soundName);
  // Every sound of the clip library with its plays, by name, into `out`
  // (its room reused: no allocation once it has held them all).
  static void PlayCounts(std::vector<std::pair<std::string, int>>& out);
  static int totalPlays();
  // Plays that an open device's mixer took on a channel (all of them, when
  // the sound works), and the channels sounding now.
  static int totalMixed();
  static int SoundingChannels();
  static void ResetCounts();
};

}  // namespace md
