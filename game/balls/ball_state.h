#pragma once
// The per-ball game state: which segment's gates the ball may still pass and
// whether the goal has counted it; restores the ball's physical state each
// time it is switched off, and grows its collider each time it is switched on.
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace md {

class SphereCollider;
class Rigidbody;
class TrailRenderer;

class BallState : public Component {
 public:
  SphereCollider* myCol = nullptr;
  Rigidbody* myRb = nullptr;
  TrailRenderer* myTrail = nullptr;
  float wait = 0.05f;  // step of the radius growth
  int calcLevel = 0;
  bool isGoal = false;

  void OnLoaded() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  int GetCalcLevel() const { return calcLevel; }
  void SetCalcLevel(int _level) { calcLevel = _level; }
  bool GetIsGoal() const { return isGoal; }
  void GoalInBall() { isGoal = true; }
  void FallingForce();
  void FreeConstraints();

  static constexpr float kStartRadius = 0.1f;
  static constexpr float kRadiusStep = 0.05f;
  static constexpr int kRadiusSteps = 8;

 private:
  friend class BallPoolingManager;
  void FindParts();
  Routine RadiusScale();
  Routine spareFrame_;                  // made at load, let go when the ball first shows
  bool inPool_ = false;                 // kept by the pool: the ball is in its queue
  glm::quat homeRotation_{1, 0, 0, 0};  // the turn the pool gave it
};

}  // namespace md
