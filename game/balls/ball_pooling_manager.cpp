#include "game/balls/ball_pooling_manager.h"

#include <spdlog/spdlog.h>

#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"

namespace md {

BallPoolingManager* BallPoolingManager::instance = nullptr;

void BallPoolingManager::Awake() {
  Time::SetTargetFrameRate(60);
  if (!instance) instance = this;
  if (!playerBall || !ballParent) {
    spdlog::error("BallPoolingManager: the scene gives no template ball or ball parent");
    return;
  }
  for (int i = 0; i < kPoolSize; ++i) {
    Object* o = Instantiate(playerBall->gameObject(), ballParent);
    o->transform().SetLocalPosition(glm::vec3(0));
    o->transform().SetRotation(Random::Stream("look").Rotation());
    BallState* ball = o->GetComponent<BallState>();
    if (!ball) continue;
    ball->inPool_ = true;
    myBall.push_back(ball);
    all_.push_back(ball);
  }
  SetGauge(
      "active_balls", [this] { return double(kPoolSize - int(myBall.size())); }, this);
}

void BallPoolingManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  DropGauges(this);
}

BallState* BallPoolingManager::GetBall() {
  if (myBall.empty()) return nullptr;
  BallState* b = myBall.front();
  myBall.pop_front();
  b->inPool_ = false;
  return b;
}

void BallPoolingManager::ReturnBall(BallState* ball) {
  if (!ball) return;
  ball->gameObject()->layer = kBallLayer;
  // A second return of one ball would queue it twice and hand it out twice.
  if (ball->inPool_) return;
  ball->inPool_ = true;
  myBall.push_back(ball);
}

void BallPoolingManager::ReturnUncountedBalls() {
  if (!ballParent) return;
  for (int i = 0; i < ballParent->childCount(); ++i) {
    Object* o = ballParent->child(i);
    if (!o->activeSelf()) continue;
    BallState* ball = o->GetComponent<BallState>();
    if (!ball || ball->GetIsGoal() || (ball->myRb && ball->myRb->isKinematic)) continue;
    ReturnBall(ball);
    o->SetActive(false);
  }
}

MD_REGISTER(BallPoolingManager) {
  t.Field("playerBall", &BallPoolingManager::playerBall);
  t.Field("ballParent", &BallPoolingManager::ballParent);
}

}  // namespace md
