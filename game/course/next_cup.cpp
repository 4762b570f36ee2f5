/*
 * Runs a cycle of catch, drag and pour. OnTriggerEnter takes balls into ballTemp until the catches
 * match the live count or MergeBallDelay finds none left falling; FullDelay then closes the cup
 * and raises isFull. CustomUpdate, polling each frame, trades isFull for isMove on a grab and tips
 * the cup on release, which leads through MoveDelay and MoveNextCup to FallingBall. Held balls go
 * back to the pool before fresh ones are taken from it. ResetNextCup sets the cup up again on a
 * stage reset and on disabling.
 */
#include "game/course/next_cup.h"

#include <spdlog/spdlog.h>

#include <string>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/input/drag_translate.h"
#include "engine/input/finger_tracker.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/animator.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"
#include "game/balls/tip_drag.h"
#include "game/camera/camera_manager.h"
#include "game/course/pour_rules.h"
#include "game/hud/audio_manager.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"

namespace md {

namespace {
int StageLevel() {
  const StageManager* stage = Find<StageManager>();
  return stage ? stage->GetStageLevel() : 0;
}
}  // namespace

// The 81st ball becomes a child before the oldest one leaves, so up to 81 balls join the cup's own
// parts for a moment; the reserve covers that.
void NextCup::OnLoaded() {
  // The balls it holds become its children.
  gameObject()->ReserveChildren(size_t(gameObject()->childCount()) + kHoldCount + 2);
}

void NextCup::Awake() {
  dragTranslate = gameObject()->GetComponent<DragTranslate>();
  multiSet = gameObject()->GetComponent<FingerTracker>();
}

void NextCup::Start() {
  if (BallPoolingManager* pool = Find<BallPoolingManager>()) ballParent = pool->GetBallParent();
  // Must be read before the first catch speeds up the fall, since FullDelay goes back to this
  // value.
  defaultGravity = Physics::gravity();
  started_ = true;
}

// CustomUpdate starts only here, and ResetNextCup leaves it running; stopping it without a new
// enable would leave a full cup that cannot be grabbed.
void NextCup::OnEnable() {
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.AddListener(this, &NextCup::ResetNextCup);
  StartRoutine("CustomUpdate", CustomUpdate());
}

void NextCup::OnDisable() {
  StopAllRoutines();
  ResetNextCup();
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.RemoveListener(this, &NextCup::ResetNextCup);
}

// Parts are found by position, so children 0 to 3 must keep their order in the scene; caught balls
// come after them, from kFirstBall on.
void NextCup::ShowChild(int index, bool on) {
  if (Object* c = gameObject()->child(index)) c->SetActive(on);
}

void NextCup::ShowCompanion(bool on) {
  Object* parent = gameObject()->parent();
  if (Object* c = parent ? parent->child(1) : nullptr) c->SetActive(on);
}

void NextCup::OnTriggerEnter(Collider* other) {
  Object* o = other ? other->gameObject() : nullptr;
  BallState* ball = o ? o->GetComponent<BallState>() : nullptr;
  // A held ball can enter the trigger again. Its parent shows that it was already caught; counting
  // it twice would close the cup early.
  if (!ball || o->parent() == gameObject()) return;
  if (isFirst) {
    isFirst = false;
    // isFirst keeps this to once a cycle, since each call would multiply again: -19.62 becomes
    // -29.43 until FullDelay restores it.
    Physics::SetGravity(Physics::gravity() * 1.5f);
    StartRoutine("MergeBallDelay", MergeBallDelay());
  }
  // Alternates 0.1 down and 0.1 up, so the cup bobs without drifting over a run of catches.
  isUp = !isUp;
  transform().Translate(glm::vec3(0, isUp ? -0.1f : 0.1f, 0));

  o->SetParent(gameObject());
  ballTemp.push_back(ball);
  ball->FreeConstraints();
  if (AudioManager* audio = Find<AudioManager>()) audio->OnGoalSound();
  if (isHaptic) {
    isHaptic = false;
    if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(0);
    StartRoutine("HapticDelay", HapticDelay());
  }
  // currentCnt counts catches, not balls held. At the 81st catch it still reads 80 here, so the
  // oldest ball goes back to the pool: 80 stay held while the sign goes on to 81.
  if (currentCnt >= kHoldCount && !ballTemp.empty()) {
    BallState* oldest = ballTemp.front();
    ballTemp.pop_front();
    Object* b = oldest->gameObject();
    b->SetActive(false);
    b->SetParent(ballParent);
    if (BallPoolingManager* pool = Find<BallPoolingManager>()) pool->ReturnBall(oldest);
  }
  ++currentCnt;
  ShowCount(currentCnt);
  const UIManager* ui = Find<UIManager>();
  if (ui && currentCnt == ui->GetBallCount()) {
    // MergeBallDelay is the other way to FullDelay; left running, it would close the cup a second
    // time.
    StopRoutine("MergeBallDelay");
    if (BallController* balls = Find<BallController>()) balls->StopBall();
    StartRoutine("FullDelay", FullDelay());
  }
}

Routine NextCup::HapticDelay() {
  co_await Seconds(hapticWait);
  isHaptic = true;
}

// Closes the cup when some live balls never arrive. After fastWait it looks every 0.3 s until
// nothing on kMergeLayer is left in the box above the cup.
Routine NextCup::MergeBallDelay() {
  co_await Seconds(fastWait);
  ShowChild(2, true);
  if (BallMove* box = Find<BallMove>()) box->MergeBall();
  const glm::vec3 center = transform().position() + glm::vec3(0, 5, 0);
  for (;;) {
    const int falling = Physics::OverlapBoxCount(center, glm::vec3(10, 5, 4), glm::quat(1, 0, 0, 0),
                                                 1u << kMergeLayer);
    if (falling == 0) break;
    co_await Seconds(0.3);
  }
  if (BallController* balls = Find<BallController>()) balls->StopBall();
  StartRoutine("FullDelay", FullDelay());
}

Routine NextCup::FullDelay() {
  spdlog::debug("cup '{}': full with {} balls caught", name(), ballTemp.size());
  Physics::SetGravity(defaultGravity);
  tw::LocalMoveY(transform(), transform().localPosition().y - 2.5f, 0.5f).SetEase(Ease::InExpo);
  ShowChild(0, false);
  if (CameraManager* camera = Find<CameraManager>()) camera->SetFollowBody(gameObject());
  co_await Seconds(0.5);
  if (nextBoxAnim) nextBoxAnim->SetBool("IsOpen", false);
  TutorialManager* tutorial = Find<TutorialManager>();
  if (StageLevel() == 2 && tutorial) tutorial->FirstNextCupTutorial();
  if (AudioManager* audio = Find<AudioManager>()) audio->OnNextCupSound();
  ShowCompanion(true);
  if (fullEffect) fullEffect->SetActive(true);
  // What the drag will pour: the live count, capped as the pour caps it.
  if (const UIManager* ui = Find<UIManager>()) ShowCount(pour_rules::PourCount(ui->GetBallCount()));
  // Raised last, after a 0.5 s wait that matches the 0.5 s drop: a grab taken earlier would drag a
  // cup that its tween is still moving.
  isFull = true;
}

// The sign shows while there is a count: its canvas (the text's parent) goes
// with it.
void NextCup::ShowCount(int n) {
  if (!countText) return;
  countText->SetText(n > 0 ? std::to_string(n) : std::string());
  if (Object* sign = countText->gameObject()->parent()) sign->SetActive(n > 0);
}

Routine NextCup::CustomUpdate() {
  for (;;) {
    if (tip_drag::Grabs(isFull, multiSet)) {
      // Grab: the caught balls ride along with the cup.
      if (BallMove* box = Find<BallMove>()) box->DefaultBall();
      Object* self = gameObject();
      for (int i = kFirstBall; i < self->childCount(); ++i) {
        if (auto* rb = self->child(i)->GetComponent<Rigidbody>()) rb->SetKinematic(true);
      }
      isFull = false;
      isMove = true;
      tip_drag::SetDragging(dragTranslate, true);
      TutorialManager* tutorial = Find<TutorialManager>();
      if (StageLevel() == 2 && tutorial) tutorial->FirstTutorialOff();
    }
    if (tip_drag::LetsGo(isMove)) {
      isMove = false;
      tip_drag::SetDragging(dragTranslate, false);
      if (nextBoxAnim) nextBoxAnim->SetBool("IsOpen", true);
      rotDir = tip_drag::TurnAngle(transform().position().x, tip_drag::AtCentre::TurnsNegative);
      // The turn takes 0.4 s and MoveDelay waits 0.2 s from its start, so the pour begins half-way
      // through the turn's time.
      tip_drag::TipOver(transform(), rotDir, kTurnSeconds, tip_drag::Space::Local).OnStart([this] {
        StartRoutine("MoveDelay", MoveDelay());
      });
    }
    co_await NextFrame();
  }
}

Routine NextCup::MoveDelay() {
  co_await Seconds(0.2);
  if (BallController* balls = Find<BallController>()) balls->StartBall();
  MoveNextCup();
}

void NextCup::MoveNextCup() {
  BallPoolingManager* pool = Find<BallPoolingManager>();
  while (!ballTemp.empty()) {
    BallState* ball = ballTemp.front();
    ballTemp.pop_front();
    // The last ball out, the newest catch, sets the level of the whole pour: held levels 1, 1, 2
    // pour as all 2. With no ball held the earlier value stays.
    calcLevelTemp = ball->GetCalcLevel();
    Object* o = ball->gameObject();
    o->SetActive(false);
    o->SetParent(ballParent);
    // The grab made the ball kinematic; taken from the pool again in that state, it would hang in
    // the air.
    if (ball->myRb) ball->myRb->SetKinematic(false);
    if (pool) pool->ReturnBall(ball);
  }
  // The pour turns the whole live count into fresh balls, so a ball still in
  // play that the cup did not catch (resting above it, or gone past it) would
  // be in play twice, once uncounted: it leaves play.
  if (pool) pool->ReturnUncountedBalls();
  ShowChild(3, true);
  ShowCount(0);
  UIManager* ui = Find<UIManager>();
  const int live = ui ? ui->GetBallCount() : 0;
  if (CameraManager* camera = Find<CameraManager>()) camera->NextCupCamDelay();
  const int n = pour_rules::PourCount(live);
  // With 620 live balls and a pour of at most 500, the count drops to 500 here, or it would
  // include 120 balls no longer in play.
  if (n != live && ui) ui->SetNewBallCount(n);
  spdlog::debug("cup '{}': pours {} balls of level {}", name(), n, calcLevelTemp);
  StartRoutine("FallingBall", FallingBall(n, pour_rules::BatchSize(n)));
}

// batch must be at least 1, or n would never fall and the routine would never end. Pouring 25 in
// batches of 10 gives 10, 10 and 5, done after two waits of 0.1 s.
Routine NextCup::FallingBall(int n, int batch) {
  BallPoolingManager* pool = Find<BallPoolingManager>();
  int missing = 0;
  while (n > 0) {
    for (int k = 0; k < batch && n > 0; ++k, --n) {
      BallState* ball = pool ? pool->GetBall() : nullptr;
      if (!ball) {
        ++missing;
        // The loop's --n still runs, so an empty pool uses up the pour instead of holding it open
        // for ever.
        continue;
      }
      // Level and place are set before the ball is switched on, so it enters play at the cup and
      // not where it last lay.
      ball->SetCalcLevel(calcLevelTemp);
      ball->transform().SetPosition(transform().position() +
                                    glm::vec3(Random::Stream("course").Float(-1.f, 1.f), 0, 0));
      ball->gameObject()->SetActive(true);
      ball->FallingForce();
    }
    if (n > 0) co_await Seconds(0.1);
  }
  // Balls the pool could not give never appear: the count takes only those poured.
  UIManager* ui = Find<UIManager>();
  if (missing > 0 && ui) ui->SetBallCount(-missing);
}

void NextCup::ResetNextCup() {
  ShowCompanion(false);
  ShowChild(0, true);
  ShowChild(2, false);
  ShowChild(3, false);
  isFull = isMove = false;
  isFirst = true;
  if (dragTranslate) dragTranslate->SetEnabled(false);
  // Balls still caught go back to the pool, so none is lost to the next stage.
  BallPoolingManager* pool = Find<BallPoolingManager>();
  while (!ballTemp.empty()) {
    BallState* ball = ballTemp.front();
    ballTemp.pop_front();
    Object* o = ball->gameObject();
    o->SetActive(false);
    if (ballParent) o->SetParent(ballParent);
    if (ball->myRb) ball->myRb->SetKinematic(false);
    if (pool) pool->ReturnBall(ball);
  }
  // The drop or the tip-over may still be running and would carry the cup off its start position
  // again.
  tw::Kill(&transform());
  transform().SetLocalPosition(glm::vec3(0));
  transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  if (fullEffect) fullEffect->SetActive(false);
  currentCnt = 0;
  calcLevelTemp = 0;
  ShowCount(0);
  if (nextBoxAnim) nextBoxAnim->SetBool("IsOpen", true);
}

MD_REGISTER(NextCup) {
  t.Field("fullEffect", &NextCup::fullEffect);
  t.Field("fastWait", &NextCup::fastWait);
  t.Field("hapticWait", &NextCup::hapticWait);
  t.Field("nextBoxAnim", &NextCup::nextBoxAnim);
  t.Field("countText", &NextCup::countText);
  t.Op("ResetNextCup", &NextCup::ResetNextCup);
}

}  // namespace md
