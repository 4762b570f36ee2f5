#pragma once
// The 2000 balls of the game, made once at load and handed out and taken back
// first in, first out: play creates and destroys no ball.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ring_queue.h"

namespace md {

class BallState;

class BallPoolingManager : public Component {
 public:
  static BallPoolingManager* instance;
  static constexpr int kPoolSize = 2000;

  RingQueue<BallState*> myBall{kPoolSize};
  BallState* playerBall = nullptr;  // the template ball
  Object* ballParent = nullptr;     // the launcher

  void Awake() override;
  void OnDestroy() override;

  // The ball at the head of the queue, or nullptr when the pool is empty.
  BallState* GetBall();
  // Puts the ball on the ball layer and at the back of the queue; the caller
  // deactivates it. A ball already in the pool stays where it is in the queue.
  void ReturnBall(BallState* ball);
  Object* GetBallParent() const { return ballParent; }
  // Every ball the pool made, in or out of the pool, in the order made.
  const std::vector<BallState*>& balls() const { return all_; }
  int pooled() const { return int(myBall.size()); }

 private:
  std::vector<BallState*> all_;
};

}  // namespace md
