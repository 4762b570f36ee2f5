#pragma once
// Owns the rig's cameras: two follow cameras that take turns, so every change
// of target blends, and the goal camera.
#include "engine/core/component.h"

namespace md {

class CameraManager : public Component {
 public:
  static CameraManager* instance;
  void Awake() override;
  void OnDestroy() override;
  void SetFollowBody(Object* target) { followTarget = target; }
  Object* GetFollowBody() const { return followTarget; }
  Object* followTarget = nullptr;
};

}  // namespace md
