#pragma once
// RectMask: children are drawn only inside its object's rectangle (screen
// canvases). The UI system reads it as it draws. No scene fields.
#include "engine/core/component.h"

namespace md {

class RectMask : public Component {};

}  // namespace md
