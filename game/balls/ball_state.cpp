#include "game/balls/ball_state.h"

#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/trail_renderer.h"

namespace md {

void BallState::OnLoaded() {
  // Every ball may grow at once (a gate's copies, a refill): each ball makes
  // its growing routine's frame at load and holds it (unstarted: routines
  // start suspended) until it first shows; it then goes back to the
  // routines' pool just before the real one takes a frame from there, so
  // growing allocates nothing in play.
  spareFrame_ = RadiusScale();
  // A ball taken from the pool is given its speed before it is switched on
  // (gates, cups): a ball never shown yet must know its body by then.
  FindParts();
}

void BallState::Awake() {
  FindParts();
}

void BallState::FindParts() {
  myCol = gameObject()->GetComponent<SphereCollider>();
  myRb = gameObject()->GetComponent<Rigidbody>();
  myTrail = gameObject()->GetComponent<TrailRenderer>();
  homeRotation_ = transform().localRotation();
}

void BallState::OnEnable() {
  spareFrame_.Reset();
  StartRoutine("RadiusScale", RadiusScale());
}

Routine BallState::RadiusScale() {
  // A new ball starts small so that it does not push its neighbours apart at
  // once: 0.1 to 0.5 in eight steps over 0.35 s.
  for (int i = 0; i < kRadiusSteps; ++i) {
    if (myCol) myCol->SetRadius(myCol->radius + kRadiusStep);
    co_await Seconds(wait);
  }
}

void BallState::OnDisable() {
  StopAllRoutines();
  if (myRb) {
    myRb->SetConstraints(kFreezePositionZ);
    // Its spin too: a ball handed out again must not roll on with what it
    // had when it left (which depends on how long it lay in the goal).
    myRb->SetVelocity(glm::vec3(0));
    myRb->SetAngularVelocity(glm::vec3(0));
  }
  // And the turn it had when the pool made it: the world turns a push into
  // spin through the ball's orientation, so a ball that rolled longer in the
  // last stage's goal (a longer clear screen) would spin differently.
  transform().SetLocalRotation(homeRotation_);
  if (myCol) myCol->SetRadius(kStartRadius);
  calcLevel = 0;
  isGoal = false;
  if (myTrail) myTrail->Clear();
}

void BallState::FallingForce() {
  if (myRb) myRb->SetVelocity(glm::vec3(0, -Random::Stream("course").Float(0.2f, 0.4f), 0));
}

void BallState::FreeConstraints() {
  if (myRb) myRb->FreeConstraints();
}

MD_REGISTER(BallState) {
  t.Field("wait", &BallState::wait);
  t.Field("calcLevel", &BallState::calcLevel);
  t.Field("isGoal", &BallState::isGoal);
}

}  // namespace md
