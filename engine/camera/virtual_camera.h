#pragma once
// VirtualCamera: one candidate view of the camera rig. Its pose is its own
// object's transform: each frame the brain lets every active virtual camera
// follow its target (the target's position plus `followOffset`, approached
// per axis over `damping` seconds; 0 = rigid). The view looks along the
// object's forward axis, or at `lookAt` when set. A camera that becomes
// active starts at its target at once, without damping.
//
// Scene fields: follow, lookAt (object paths), followOffset, damping
// ([x, y, z] seconds), followAxes ([x, y, z], 1 = follow), priority, fieldOfView
// (0 = keep the camera's).
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.h"

namespace md {

class VirtualCamera : public Component {
 public:
  Object* follow = nullptr;
  Object* lookAt = nullptr;
  glm::vec3 followOffset{0, 0, -10};
  glm::vec3 damping{0.5f, 0.5f, 0.5f};
  // 1 for each world axis the camera follows, 0 for one it keeps (a course
  // camera that follows only the height).
  glm::vec3 followAxes{1, 1, 1};
  int priority = 10;
  float fieldOfView = 0.f;

  void SetFollow(Object* target) { follow = target; }
  Object* GetFollow() const { return follow; }
  // Moves the camera towards its target by `dt` seconds of damping.
  void UpdateCamera(float dt);
  // The activation order, for choosing among equal priorities (the most
  // recently activated wins).
  uint64_t activationStamp() const { return stamp_; }
  // The active virtual cameras, in the order they were enabled.
  static const std::vector<VirtualCamera*>& Active();

  void OnEnable() override;
  void OnDisable() override;

 private:
  uint64_t stamp_ = 0;
  bool snap_ = true;
};

}  // namespace md
