#pragma once
// A multiplier gate "X n". A ball of the gate's level and colour that leaves
// it becomes n balls; a ball of the other colour is taken out of play. Gates
// of the stage's last segment switch to owing their copies when the crowd is
// large (300 live balls or more at the first accepted ball) and release them
// later, thinned, once the way below the gate has cleared.
#include <array>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class Text;
class BallState;

class CalcBrick : public Component {
 public:
  int calcValue = 0;
  int calcLevel = 0;
  bool isDefault = true;
  bool isRandom = false;
  Object* coneSet = nullptr;
  Text* myText = nullptr;
  std::array<glm::vec3, 8> spawnPos = {
      glm::vec3(0.3f, 0, 0), glm::vec3(-0.3f, 0, 0), glm::vec3(0.6f, 0, 0), glm::vec3(-0.6f, 0, 0),
      glm::vec3(0.3f, 0, 0), glm::vec3(-0.3f, 0, 0), glm::vec3(0.6f, 0, 0), glm::vec3(-0.6f, 0, 0)};
  TweenRef twTemp;
  TweenRef colorTwTemp;
  float wait = 0.01f;
  float overWait = 0.1f;
  int delayBallCnt = 0;
  int fakeCnt = 0;
  int soundCnt = 0;
  bool isLast = false;
  bool isOverCnt = false;
  bool isRot = false;
  bool isPass = false;
  bool isShook = false;  // a gate of X5 or more shakes the view once a stage

  static constexpr float kFontSize = 25.f;

  void OnLoaded() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  void SetCalcValue(int v) { calcValue = v; }
  void SetCalcLevel(int level) { calcLevel = level; }
  void SetLastBrick() { isLast = true; }

  void DefaultConeSetting();
  void ChangeMyColor();
  void ResetBrickSet();
  // On resetStage: the cone, and the over-count mode ends with its stage.
  void ResetStage();

 private:
  void EndOverCount();
  BallState* LevelBall(Collider* other) const;
  void ShowValue();
  void Reject(BallState* ball);
  Routine FontSizeDelay();
  Routine OverBallStartCheck();
  std::array<Routine, 3> spareFrames_;  // made at load, let go when the gate shows
  Routine spareOver_;
};

}  // namespace md
