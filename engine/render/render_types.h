#pragma once
// The render module's component types and its scene sections (textures, meshes, sprites, materials,
// render settings).

namespace md {

// Registers them once; later calls do nothing.
void RegisterRenderTypes();

}  // namespace md
