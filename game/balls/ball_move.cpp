/*
 * Runs the drop of each stage: fills the box from the pool, waits for an armed press, lets the box
 * follow the finger, then tips it over and frees the balls. CustomUpdate is the endless loop that
 * polls for press and release; isFirstTouch arms the press, and isMove is cleared by the press and
 * set by the release. Balls stay kinematic from StartBallSet until the turn's completion callback.
 * The stage reset event calls ResetBall, which empties the launcher into the pool and refills it
 * for the same loop.
 */
#include "game/balls/ball_move.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/input/drag_translate.h"
#include "engine/input/finger_tracker.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/trail_renderer.h"
#include "engine/tween/tween.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/box_animator.h"
#include "game/balls/layers.h"
#include "game/balls/tip_drag.h"
#include "game/camera/camera_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"

namespace md {

BallMove* BallMove::instance = nullptr;

void BallMove::Awake() {
  if (!instance) instance = this;
  dragTranslate = gameObject()->GetComponent<DragTranslate>();
  multiSet = gameObject()->GetComponent<FingerTracker>();
}

void BallMove::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallMove::Start() {
  StartRoutine("StartTouchDelay", StartTouchDelay());
  Need<GameEventManager>().resetStage.AddListener(this, &BallMove::ResetBall);
  StartBallSet();
  StartRoutine("CustomUpdate", CustomUpdate());
}

Routine BallMove::StartTouchDelay() {
  co_await Seconds(startWait);
  isFirstTouch = true;
}

Routine BallMove::MoveResetDelay() {
  co_await Seconds(wait);
  isFirstTouch = true;
}

// n must not exceed the 8 entries of startBallPos, which i indexes unchecked. With n = 7 and only
// 4 balls in the pool, the loop stops at i = 4 and SetBallCount gets 4.
void BallMove::StartBallSet() {
  const int n = Random::Stream("course").Int(5, 8);
  myBall.clear();
  BallPoolingManager* pool = Find<BallPoolingManager>();
  BallState* first = nullptr;
  // The live count grows by the balls actually placed: a pool that runs dry
  // gives fewer than n.
  int placed = 0;
  for (int i = 0; i < n; ++i) {
    BallState* ball = pool ? pool->GetBall() : nullptr;
    if (!ball) break;
    Rigidbody* rb = ball->gameObject()->GetComponent<Rigidbody>();
    // Set before the object goes active, so physics cannot drop the ball while the box is still
    // upright; ReturnUncountedBalls also reads it as held by the box.
    if (rb) rb->SetKinematic(true);
    // The entry may be null, so Release checks each one.
    myBall.push_back(rb);
    ball->transform().SetLocalPosition(startBallPos[size_t(i)]);
    ball->gameObject()->SetActive(true);
    if (!first) first = ball;
    ++placed;
  }
  if (placed < n) spdlog::warn("BallMove: the pool gave {} of the {} balls for the box", placed, n);
  CameraManager* camera = Find<CameraManager>();
  if (camera && first) camera->SetFollowBody(first->gameObject());
  if (UIManager* ui = Find<UIManager>()) ui->SetBallCount(placed);
}

Routine BallMove::CustomUpdate() {
  for (;;) {
    // Touch: the first press of the stage, once armed, starts the drag.
    if (tip_drag::Grabs(isFirstTouch, multiSet)) {
      if (boxAnim) boxAnim->SetBool("IsOpen", false);
      isFirstTouch = false;
      tip_drag::SetDragging(dragTranslate, true);
      // Opens the release test below; Release sets it back, so one drag gives one release.
      isMove = false;
      if (TutorialManager* tutorial = Find<TutorialManager>()) tutorial->FirstTutorialOff();
      if (UIManager* ui = Find<UIManager>()) ui->OffStartUI();
    }
    // Release: turn the box over; the balls fall when the turn completes.
    if (tip_drag::LetsGo(!isMove)) Release();
    co_await NextFrame();
  }
}

void BallMove::Release() {
  tip_drag::SetDragging(dragTranslate, false);
  if (boxAnim) boxAnim->SetBool("IsOpen", true);
  isMove = true;
  spdlog::debug("launcher: released at x {:.2f}; the box turns over", transform().position().x);
  rotDir = tip_drag::TurnAngle(transform().position().x, tip_drag::AtCentre::TurnsPositive);
  // The callback runs when the turn is complete, so the balls are freed and taps begin at the same
  // moment. On stage level 0 taps stay off here, and ColorChangeTutorialEnd is what can start
  // them.
  tip_drag::TipOver(transform(), rotDir, turnTime, tip_drag::Space::World).OnComplete([this] {
    const StageManager* stage = Find<StageManager>();
    if (stage && stage->GetStageLevel() != 0) Need<BallController>().StartBall();
    for (Rigidbody* rb : myBall) {
      if (rb) rb->SetKinematic(false);
    }
  });
}

void BallMove::ResetBall() {
  // A turn still running from the last stage must not finish into this one.
  tw::Kill(&transform());
  transform().SetPosition(startPos);
  transform().SetRotation(glm::quat(1, 0, 0, 0));
  if (boxAnim) boxAnim->SetBool("IsOpen", true);
  BallPoolingManager* pool = Find<BallPoolingManager>();
  Object* self = gameObject();
  // Child 0 is the box body, so the walk starts at 1. The balls go back before StartBallSet draws
  // new ones, which lets the refill use them if the queue is short.
  for (int i = 1; i < self->childCount(); ++i) {
    Object* c = self->child(i);
    if (!c->activeSelf()) continue;
    if (auto* ball = c->GetComponent<BallState>(); ball && pool) pool->ReturnBall(ball);
    c->SetActive(false);
  }
  StartBallSet();
  StartRoutine("MoveResetDelay", MoveResetDelay());
}

// Moves every ball child, pooled ones too, to the layer that a BallCatcher with isLast false looks
// for. ReturnBall puts a ball back on the normal layer.
void BallMove::MergeBall() {
  Object* self = gameObject();
  for (int i = 1; i < self->childCount(); ++i) self->child(i)->layer = kMergeLayer;
}

void BallMove::DefaultBall() {
  Object* self = gameObject();
  for (int i = 1; i < self->childCount(); ++i) self->child(i)->layer = kBallLayer;
}

// Inactive balls are changed as well, so one handed out later already wears the skin. Trails run
// for skin 0 alone, the only skin whose trail colour BallController sets.
void BallMove::ChangeMesh(Mesh* newMesh, int skinNum) {
  if (skinNum < 0) return;
  Object* self = gameObject();
  for (int i = 1; i < self->childCount(); ++i) {
    Object* c = self->child(i);
    if (auto* mr = c->GetComponent<MeshRenderer>()) mr->SetMesh(newMesh);
    if (auto* tr = c->GetComponent<TrailRenderer>()) tr->SetEnabled(skinNum == 0);
  }
}

MD_REGISTER(BallMove) {
  t.Needs("GameEventManager");
  t.Needs("BallController");
  t.Field("startBallPos", &BallMove::startBallPos);
  t.Field("startPos", &BallMove::startPos);
  t.Field("wait", &BallMove::wait);
  t.Field("startWait", &BallMove::startWait);
  t.Field("boxAnim", &BallMove::boxAnim);
  t.Field("turnTime", &BallMove::turnTime);
  t.Op("ResetBall", &BallMove::ResetBall);
  t.Op("MergeBall", &BallMove::MergeBall);
  t.Op("DefaultBall", &BallMove::DefaultBall);
}

}  // namespace md
