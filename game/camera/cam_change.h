#pragma once
// The camera-switch trigger at the foot of a segment; the layout marks the one
// of the last segment.
#include "engine/core/component.h"

namespace md {

class CamChange : public Component {
 public:
  bool isLast = false;
  void SetLastCam() { isLast = true; }
};

}  // namespace md
