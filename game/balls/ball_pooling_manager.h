#pragma once
// The 2000 balls of the game, made once at load and handed out and taken back
// first in, first out: play creates and destroys no ball.
#include <cstdint>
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
  // Takes back every ball in play under the ball parent that the goal has not
  // counted and the box does not hold (kinematic): the balls a live count
  // that was just settled no longer counts. A pour that turns the count into
  // fresh balls, and a goal that sets the count to its arrivals, leave no
  // uncounted ball in play for a gate to take out of the count later.
  void ReturnUncountedBalls();
  Object* GetBallParent() const { return ballParent; }
  // Every ball the pool made, in or out of the pool, in the order made.
  const std::vector<BallState*>& balls() const { return all_; }
  int pooled() const { return int(myBall.size()); }
  // A 64-bit hash of the play's state: every live ball (handed out and
  // active), in the order the pool made them, with its pool index, position,
  // velocity (the float bits) and its colour state (the gates it may still
  // pass, counted by the goal, gathered by a cup), then the balls' colour.
  // Two runs that played the same game give the same hash.
  uint64_t StateHash() const;

 private:
  std::vector<BallState*> all_;
};

}  // namespace md
