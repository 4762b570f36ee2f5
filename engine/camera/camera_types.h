#pragma once
// The camera rig's component types.

namespace md {

// Registers them once; later calls do nothing.
void RegisterCameraTypes();

}  // namespace md
