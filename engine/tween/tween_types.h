#pragma once
// The tween module's component type.

namespace md {

// Registers them once; later calls do nothing.
void RegisterTweenTypes();

}  // namespace md
