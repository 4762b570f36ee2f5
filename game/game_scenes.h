#pragma once
// The game's scenes by build index: the boot scene (0), which shows first and
// hands over to the game scene (1). Files scenes/<name>.json.

namespace md {

inline constexpr char kBootScene[] = "boot";
inline constexpr char kGameScene[] = "game";

// Makes them the build list of every engine made afterwards.
void RegisterGameScenes();

}  // namespace md
