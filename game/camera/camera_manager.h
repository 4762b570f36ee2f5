#pragma once
// Owns the rig's cameras: two follow cameras that take turns, so that every
// change of target is a blend from the old view to the new, and the goal
// camera that takes over at the goal. Child 0 carries the brain, children 1
// to 3 the virtual cameras 0 to 2.
#include <array>

#include "engine/core/component.h"

namespace md {

class CameraBrain;
class VirtualCamera;

class CameraManager : public Component {
 public:
  static CameraManager* instance;

  CameraBrain* brain = nullptr;
  std::array<VirtualCamera*, 3> cams{};
  float wait = 0.3f;      // cut period after a reset
  float nextWait = 0.6f;  // short-blend period after a transfer cup pours
  float goalWait = 2.f;
  std::array<glm::vec3, 2> camStartPos{};
  bool nextCup = false;

  static constexpr float kNormalBlend = 1.5f;
  static constexpr float kCupBlend = 0.6f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void SetFollowBody(Object* target);
  Object* GetFollowBody() const;
  void GoalCam();
  void NextCupCamDelay();
  void OnStoreCam();
  void OffStoreCam();
  void ResetCam();

 private:
  void SetBlend(float seconds);
  Routine CamFollowTimeDelay();
  Routine NextCamFollowTimeDelay();
  Routine GoalCamDelay();
  Routine StoreOffDelay();
};

}  // namespace md
