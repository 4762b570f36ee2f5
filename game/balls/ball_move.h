#pragma once
// The launcher: the box at the top of the course. It fills with 5 to 8 balls
// at the start of every stage, follows the finger while dragged, and at the
// release turns over and drops the balls. It is the parent of every pooled
// ball: child 0 is the box body, every later child a ball.
#include <array>
#include <vector>

#include "engine/core/component.h"

namespace md {

class Rigidbody;
class DragTranslate;
class FingerTracker;
class BoxAnimator;
class Mesh;

class BallMove : public Component {
 public:
  static BallMove* instance;

  bool isMove = true;
  bool isFirstTouch = false;
  std::vector<Rigidbody*> myBall;
  DragTranslate* dragTranslate = nullptr;
  FingerTracker* multiSet = nullptr;
  std::array<glm::vec3, 8> startBallPos = {
      glm::vec3(0.57f, 0.623f, 0),    glm::vec3(-0.594f, 0.654f, 0), glm::vec3(-0.026f, 0.318f, 0),
      glm::vec3(0.584f, 0, 0),        glm::vec3(-0.563f, 0, 0),      glm::vec3(0, -0.3f, 0),
      glm::vec3(-0.507f, -0.578f, 0), glm::vec3(0.543f, -0.589f, 0)};
  glm::vec3 startPos{0, 13.5f, -1.5f};
  float wait = 0.2f;      // after a reset
  float startWait = 1.f;  // after the first frame
  BoxAnimator* boxAnim = nullptr;
  float rotDir = 0;
  float turnTime = 0.4f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void ResetBall();
  void MergeBall();
  void DefaultBall();
  void ChangeMesh(Mesh* newMesh, int skinNum);

 private:
  void StartBallSet();
  Routine CustomUpdate();
  Routine MoveResetDelay();
  Routine StartTouchDelay();
  void Release();
};

}  // namespace md
