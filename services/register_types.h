#pragma once
// The publisher's services: their component types and the work they start
// once the first scene has loaded (the access report, the ad cards).

namespace md {

// Registers them once; later calls do nothing.
void RegisterServiceTypes();

}  // namespace md
