#pragma once
// The UI module's component types and its "ui" scene section.

namespace md {

// Registers them once; later calls do nothing.
void RegisterUiTypes();

}  // namespace md
