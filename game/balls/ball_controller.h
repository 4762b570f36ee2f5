#pragma once
// The balls' looks: applies the chosen skin to the shared materials and owns
// the colour state of the running stage (A or B). Each allowed tap switches
// every ball between the two states and raises the colour-change event.
#include "engine/core/component.h"

namespace md {

class BallController : public Component {
 public:
  static BallController* instance;

  float wait = 0.1f;  // minimum time between two colour switches
  bool isStart = false;
  bool isDefaultColor = true;
  bool isTouch = true;
  int skinNum = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  void SetSkinNum(int newSkinNum);
  void StartBall() { isStart = true; }
  void StopBall() { isStart = false; }
  bool GetBallColor() const { return isDefaultColor; }
  void ColorChangeTutorialEnd();
  void ResetBallController();
  void ChangeColor();

 private:
  void ChangeBallMat();
  Routine TouchDelay();
};

}  // namespace md
