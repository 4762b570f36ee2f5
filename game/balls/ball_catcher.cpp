/*
 * Returns a ball that enters the trigger to the pool, then switches its object off, because
 * ReturnBall leaves deactivation to its caller.
 */
#include "game/balls/ball_catcher.h"

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"

namespace md {

void BallCatcher::OnTriggerEnter(Collider* other) {
  Object* o = other->gameObject();
  if (!isLast && o->layer != kMergeLayer) return;
  BallState* ball = o->GetComponent<BallState>();
  // An inactive ball is no longer in play, so a further contact leaves it alone.
  if (!ball || !o->activeSelf()) return;
  Need<BallPoolingManager>().ReturnBall(ball);
  o->SetActive(false);
}

MD_REGISTER(BallCatcher) {
  t.Field("isLast", &BallCatcher::isLast);
  t.Needs("BallPoolingManager");
}

}  // namespace md
