#pragma once
// The ball skins' meshes and textures, registered with the engine's mesh and
// texture libraries: "Popcorn", "Coin", "Gem" (the jewelry skin), "Star" and
// "Candy", each with a coarse version for small balls on screen, and the
// "popcorn", "coin" and "candy" textures.
#include <string>
#include <vector>

namespace md {

// The skin meshes this file registers, in store order.
const std::vector<std::string>& SkinMeshNames();

}  // namespace md
