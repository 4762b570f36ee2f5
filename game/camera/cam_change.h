#pragma once
// The camera-switch trigger at the foot of a segment: the first ball through
// takes the view; the last segment's trigger switches the goal camera on.
#include <array>

#include "engine/core/component.h"

namespace md {

class VirtualCamera;

class CamChange : public Component {
 public:
  std::array<VirtualCamera*, 3> mainCam{};
  bool isLast = false;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;

  void SetLastCam() { isLast = true; }
  void ResetCamChange();
};

}  // namespace md
