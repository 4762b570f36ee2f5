#pragma once
// CameraBrain: sits on the main camera and shows the live virtual camera:
// the active one with the highest priority (among equals, the one activated
// last). When the live camera changes, the brain blends from the view it
// showed to the new camera over `defaultBlend` seconds of game time (eased
// in and out; 0 is a cut). The blend time is read in the brain's
// LateUpdate of the frame in which the change happened, so a blend time set
// anywhere earlier in that frame applies to it.
//
// Scene fields: defaultBlend (seconds), blendCurve ("EaseInOut", "Linear").
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/core/component.h"

namespace md {

class VirtualCamera;

class CameraBrain : public Component {
 public:
  float defaultBlend = 1.5f;
  std::string blendCurve = "EaseInOut";

  void SetDefaultBlend(float seconds) { defaultBlend = seconds < 0 ? 0 : seconds; }
  VirtualCamera* liveCamera() const;
  bool isBlending() const { return blending_; }
  // Length of the running (or last) blend; 0 after a cut.
  float activeBlendLength() const { return blendLength_; }
  float activeBlendTime() const { return blendTime_; }

  void Awake() override;
  void LateUpdate() override;
  void OnEnable() override;

 private:
  struct Pose {
    glm::vec3 position{0.f};
    glm::quat rotation{1, 0, 0, 0};
    float fov = 60;
  };
  Pose Current() const;
  void Apply(const Pose& p);
  VirtualCamera* live_ = nullptr;
  std::weak_ptr<void> liveLife_;
  bool blending_ = false;
  float blendTime_ = 0, blendLength_ = 0;
  Pose from_;
};

}  // namespace md
