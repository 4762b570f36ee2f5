#pragma once
// A transfer cup at the end of a section: catches the falling balls, closes
// once every live ball has arrived (or no more are coming), and waits for the
// player to drag it sideways and let go. It then turns over and pours as many
// fresh balls as the live count says, at most 500, into the next section;
// the caught balls go back to the pool. A sign on the cup shows the balls it
// has caught, and once full the balls it will pour.
#include "engine/core/component.h"
#include "engine/core/ring_queue.h"

namespace md {

class Animator;
class BallState;
class DragTranslate;
class FingerTracker;
class Text;

class NextCup : public Component {
 public:
  // At most kHoldCount + 1 held at once: the oldest goes back as a new one comes.
  RingQueue<BallState*> ballTemp{2 * kHoldCount};
  DragTranslate* dragTranslate = nullptr;
  FingerTracker* multiSet = nullptr;
  Object* ballParent = nullptr;
  Object* fullEffect = nullptr;
  glm::vec3 defaultGravity{0, -19.62f, 0};
  float fastWait = 3.f;
  float hapticWait = 0.05f;
  Animator* nextBoxAnim = nullptr;
  Text* countText = nullptr;  // the sign on the cup; empty text hides it
  bool isFull = false;
  bool isMove = false;
  bool isFirst = true;
  bool isHaptic = true;
  int currentCnt = 0;
  int calcLevelTemp = 0;
  float rotDir = 0;
  bool isUp = false;

  static constexpr int kHoldCount = 80;
  static constexpr float kTurnSeconds = 0.4f;  // the tip-over of the pour
  static constexpr int kFirstBall = 4;         // children 0 to 3 are the cup's own parts

  void OnLoaded() override;
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;

  void ResetNextCup();

  // Whether the cup is full and waiting for the player's drag.
  bool IsWaitingForDrag() const { return isFull; }

 private:
  Routine CustomUpdate();
  Routine MergeBallDelay();
  Routine FullDelay();
  Routine HapticDelay();
  Routine MoveDelay();
  void MoveNextCup();
  Routine FallingBall(int n, int batch);
  void ShowChild(int index, bool on);
  void ShowCompanion(bool on);
  void ShowCount(int n);
  bool started_ = false;
};

}  // namespace md
