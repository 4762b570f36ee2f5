/*
 * Clones the template ball under the launcher and lends the clones out through a queue. inPool_
 * marks a ball as queued: GetBall clears it, ReturnBall sets it, and StateHash skips balls that
 * carry it. all_ keeps the order of creation, while the queue's order follows the returns.
 */
#include "game/balls/ball_pooling_manager.h"

#include <spdlog/spdlog.h>

#include <cstring>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "game/balls/ball_controller.h"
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
    // A clone without a BallState joins neither list.
    if (!ball) continue;
    ball->inPool_ = true;
    myBall.push_back(ball);
    all_.push_back(ball);
  }
  // With 1993 balls queued the gauge reads 2000 - 1993 = 7.
  SetGauge(
      "active_balls", [this] { return double(kPoolSize - int(myBall.size())); }, this);
}

void BallPoolingManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  // The gauge's lambda holds this pointer, so it must go before the object does.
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
    // A kinematic body means the box still holds the ball; a ball without a body counts as in
    // play.
    if (!ball || ball->GetIsGoal() || (ball->myRb && ball->myRb->isKinematic)) continue;
    ReturnBall(ball);
    o->SetActive(false);
  }
}

namespace {
// FNV-1a over 32-bit words taken byte by byte, low byte first, so the hash
// does not depend on the machine's byte order.
struct StateHasher {
  uint64_t h = 14695981039346656037ull;
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  void Float(float f) {
    uint32_t w;
    // Hashes the bits, not the value: 1.0f is 0x3f800000 and goes in as 00, 00, 80, 3f, while 0.0
    // and -0.0 differ.
    std::memcpy(&w, &f, sizeof w);
    Word(w);
  }
  void Vec(glm::vec3 v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
};
}  // namespace

uint64_t BallPoolingManager::StateHash() const {
  StateHasher s;
  for (size_t i = 0; i < all_.size(); ++i) {
    const BallState* b = all_[i];
    if (b->inPool_ || !b->gameObject()->activeInHierarchy()) continue;
    // The index ties the data to one ball, so two balls that swap places change the hash.
    s.Word(uint32_t(i));
    if (b->myRb) {
      s.Vec(b->myRb->position());
      s.Vec(b->myRb->velocity());
    } else {
      s.Vec(b->gameObject()->transform().position());
      // Zeros fill the velocity's place, so a ball adds ten words with or without a body.
      s.Vec(glm::vec3(0));
    }
    s.Word(uint32_t(b->calcLevel));
    s.Word(b->isGoal ? 1u : 0u);
    s.Word(uint32_t(b->gameObject()->layer));
  }
  const BallController* balls = Find<BallController>();
  // State B adds 1; state A, or no controller, adds 0.
  s.Word(balls && !balls->GetBallColor() ? 1u : 0u);
  return s.h;
}

MD_REGISTER(BallPoolingManager) {
  t.Field("playerBall", &BallPoolingManager::playerBall);
  t.Field("ballParent", &BallPoolingManager::ballParent);
}

}  // namespace md
