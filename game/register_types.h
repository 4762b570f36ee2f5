#pragma once
// The game's component types and its looks (the skins' meshes and textures,
// the cup, the HUD's icons, the synth voices) and its build list of scenes,
// registered with the engine.

namespace md {

// Registers them once; later calls do nothing.
void RegisterGameTypes();

}  // namespace md
