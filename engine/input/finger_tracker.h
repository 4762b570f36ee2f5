#pragma once
// FingerTracker: reports whether an accepted finger is down. The primary
// pointer counts while it is held and in the frame it went down (so a tap
// within one frame is seen), unless the press began over a UI element and
// `ignoreStartedOverGui` is set. The value is fixed at the start of each
// frame.
//
// Scene fields: ignoreStartedOverGui (default true).
#include "engine/core/component.h"

namespace md {

class FingerTracker : public Component {
 public:
  bool ignoreStartedOverGui = true;
  bool isFinger = false;

  bool IsFinger() const { return isFinger; }
  // Recomputes isFinger from the pointer state.
  void Refresh();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace md
