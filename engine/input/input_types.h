#pragma once
// The input module's component types.

namespace md {

// Registers them once; later calls do nothing.
void RegisterInputTypes();

}  // namespace md
