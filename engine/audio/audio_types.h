#pragma once
// The audio module's component type and its scene section of clips.

namespace md {

// Registers them once; later calls do nothing.
void RegisterAudioTypes();

}  // namespace md
