#pragma once
// The goal cup at the foot of the course: counts the balls that fall in,
// feeds the HUD's goal counter, sinks a little with each ball, opens into its
// larger box at the 150th, and decides the stage once every live ball has
// arrived or none is left on its way to it (game/course/goal_rules.h): 50 or
// more clear it, fewer fail it. Before the first arrival, a course where every
// live ball has come to rest short of the goal fails the stage too: nothing
// would move them again.
#include <vector>

#include "engine/core/component.h"
#include "game/course/goal_rules.h"

namespace md {

class Animator;

class GoalCheck : public Component {
 public:
  bool isClear = false;
  bool isFirst = true;
  bool isHaptic = true;
  Object* clearEffectSet = nullptr;
  int targetCnt = goal_rules::kOpenCount;
  int currentCnt = 0;
  glm::vec3 downValue{0, -0.035f, 0};
  glm::vec3 resetPos{0, -3, 0};
  Animator* lastBoxAnim = nullptr;
  float clearWait = 2.f;
  float checkWait = 0.3f;
  float hapticWait = 0.04f;
  // Before the first arrival: how long every live ball may lie still short
  // of the goal before the stage fails. After it: how long one ball may lie
  // still before it no longer counts as on its way to the goal.
  float stillFailSeconds = goal_rules::kStillLimit;
  // The region the check watches, centred 21 above the goal: the scene sets
  // it to the channel's width above the cup.
  glm::vec3 checkHalfExtents{5, 15, 3};

  static constexpr float kStillSpeed = goal_rules::kStillSpeed;
  static constexpr float kCheckHeight = 21.f;  // the check box's centre above the goal

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnTriggerEnter(Collider* other) override;

  void ResetGoalCheck();

 private:
  void GoalHaptic();
  void ClearAction();
  Routine HapticDelay();
  Routine ClearCheckLoop();
  // One look of the check loop: brings every live ball's still time up to
  // date and says whether any ball is still on its way to the goal.
  bool AnyBallOnItsWay();
  Routine StillCheckLoop();
  // Every live ball is in the course (none in the box, none held in a cup)
  // and none of them moves.
  bool CourseAtRest() const;
  Routine ClearDelay();
  std::vector<Collider*> near_;      // the balls the clear burst pushes, reused
  std::vector<float> stillSeconds_;  // per pool ball, in the pool's order
};

}  // namespace md
