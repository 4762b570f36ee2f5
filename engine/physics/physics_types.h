#pragma once
// The physics module's component types and its "physics" scene section.

namespace md {

// Registers them once; later calls do nothing.
void RegisterPhysicsTypes();

}  // namespace md
