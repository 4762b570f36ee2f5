#pragma once
// A count wall: blocks the way and shows a number; it bursts only when that
// many balls press on it at once. While balls gather, its "Weight" parameter
// lets it give way a little. If every live ball rests on a standing wall, the
// stage is failed.
#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ring_queue.h"

namespace md {

class Animator;
class BoxCollider;
class Rigidbody;
class Text;

class CountWall : public Component {
 public:
  Animator* myAnim = nullptr;
  Text* myText = nullptr;
  std::vector<BoxCollider*> childCol;
  std::vector<Rigidbody*> childRb;
  RingQueue<Object*> offTemp;
  int targetWeight = 20;
  std::array<glm::vec3, 2> brickScaleSet = {glm::vec3(2, 1, 3.5f), glm::vec3(2.8f, 1, 3.5f)};
  bool isFixed = false;
  int currentWeight = 0;
  float addValue = 0;
  bool isCrash = false;
  bool isFirst = true;

  void OnLoaded() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  void CountWallSetting();
  void ResetCountWall();

  // The "Weight" step per ball for a required number: (100 div n) x 0.01.
  static float StepFor(int target) { return float(100 / target) * 0.01f; }

 private:
  Routine FailCheckLoop();
  Routine CrashWall();
};

}  // namespace md
