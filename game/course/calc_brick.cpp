/*
 * Multiplies balls that pass a gate, using trigger enter to judge a ball and trigger exit to place
 * its copies. A ball counts only while its calc level equals the gate's, and leaving raises that
 * level, so neither it nor its copies are multiplied twice by one gate. On a gate marked last, the
 * first accepted ball decides whether copies are owed instead; OverBallStartCheck then releases
 * them in batches. The value and its text are set up on each enable, and the stage events reset
 * the cone and the counters.
 */
#include "game/course/calc_brick.h"

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"
#include "game/course/gate_rules.h"
#include "game/course/over_count_rules.h"
#include "game/hud/audio_manager.h"
#include "game/hud/motion_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/color_event_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"

namespace md {

namespace {
int StageLevel() {
  const StageManager* stage = Find<StageManager>();
  return stage ? stage->GetStageLevel() : 0;
}
// With no ball controller the colour reads as true, which is what a gate with isDefault set
// accepts.
bool BallColor() {
  const BallController* balls = Find<BallController>();
  return !balls || balls->GetBallColor();
}
}  // namespace

void CalcBrick::OnLoaded() {
  // Frames for the routines the balls' passing starts (a restarted font
  // pulse overlaps the stopped one until the frame ends), made at load and
  // held unstarted (routines start suspended) until the gate shows; they
  // then go to the routines' pool for the real ones.
  for (Routine& r : spareFrames_) r = FontSizeDelay();
  spareOver_ = OverBallStartCheck();
}

void CalcBrick::Awake() {
  if (!myText) myText = gameObject()->GetComponentInChildren<Text>(true);
}

void CalcBrick::OnEnable() {
  for (Routine& r : spareFrames_) r.Reset();
  spareOver_.Reset();
  if (ColorEventManager* colours = Find<ColorEventManager>())
    colours->ChangeColor.AddListener(this, &CalcBrick::ChangeMyColor);
  if (GameEventManager* events = Find<GameEventManager>()) {
    events->resetStage.AddListener(this, &CalcBrick::ResetStage);
    events->clearStage.AddListener(this, &CalcBrick::ResetBrickSet);
  }
  // Value setup.
  Object* parent = gameObject()->parent();
  // This has to come before DrawsItsValue, which depends on isRot. Four or more children under the
  // parent set it, and it is not cleared again here.
  if (parent && parent->childCount() > 3) isRot = true;
  const int level = StageLevel();
  // 0 means "no value yet": it makes a plain gate that is not isRot draw from kPlainValues below,
  // while any other value set beforehand is kept.
  if (gate_rules::DrawsItsValue(level, isRot)) calcValue = 0;
  if (isRandom) {
    const gate_rules::Range hidden = gate_rules::HiddenValues(level);
    calcValue = Random::Stream("course").Int(hidden.lo, hidden.hi);
    if (myText) myText->SetText("???");
  } else {
    if (calcValue == 0 && !isRot)
      calcValue =
          Random::Stream("course").Int(gate_rules::kPlainValues.lo, gate_rules::kPlainValues.hi);
    ShowValue();
  }
  DefaultConeSetting();
}

void CalcBrick::OnDisable() {
  StopAllRoutines();
  // A pulse stopped halfway leaves the text enlarged, and the next pulse would grow from there.
  if (myText) myText->fontSize = kFontSize;
  // The first ball cleared isRandom, so a gate of 5 or more is marked hidden again for its next
  // showing. This must run before calcValue is zeroed, or the test would fail.
  if (calcValue >= 5) isRandom = true;
  if (gate_rules::DrawsItsValue(StageLevel(), isRot)) calcValue = 0;
  if (ColorEventManager* colours = Find<ColorEventManager>())
    colours->ChangeColor.RemoveListener(this, &CalcBrick::ChangeMyColor);
  if (GameEventManager* events = Find<GameEventManager>()) {
    events->resetStage.RemoveListener(this, &CalcBrick::ResetStage);
    events->clearStage.RemoveListener(this, &CalcBrick::ResetBrickSet);
  }
}

void CalcBrick::ShowValue() {
  if (myText) myText->SetText("X" + std::to_string(calcValue));
}

void CalcBrick::DefaultConeSetting() {
  isShook = false;  // each try of the stage shakes once
  if (!coneSet) return;
  // A shrink still running would switch the cone off at its end, even after it was set to show
  // here.
  twTemp.Kill();
  if (isDefault) {
    coneSet->SetActive(false);
    coneSet->transform().SetLocalScale(glm::vec3(1, 0.1f, 1));
  } else {
    coneSet->SetActive(true);
    coneSet->transform().SetLocalScale(glm::vec3(1, 1, 1));
  }
}

void CalcBrick::ChangeMyColor() {
  if (!coneSet) return;
  twTemp.Kill();
  Object* cone = coneSet;
  // The cone's active state says which way to go: a shown cone is flattened to 0.1 and only then
  // switched off, a hidden one is switched on first and grows to 1. The callback holds the cone
  // itself, not the gate.
  if (cone->activeSelf()) {
    twTemp = tw::ScaleY(cone->transform(), 0.1f, 0.05f).SetEase(Ease::Linear).OnComplete([cone] {
      cone->SetActive(false);
    });
  } else {
    cone->SetActive(true);
    twTemp = tw::ScaleY(cone->transform(), 1.f, 0.05f).SetEase(Ease::Linear);
  }
}

// Returns null for anything that is not a ball of this gate's level. A gate of level 3 takes a
// ball of level 3 and sends it on with level 4, so touching the gate again does nothing.
BallState* CalcBrick::LevelBall(Collider* other) const {
  BallState* ball = other ? other->gameObject()->GetComponent<BallState>() : nullptr;
  if (!ball || ball->GetCalcLevel() != calcLevel) return nullptr;
  return ball;
}

void CalcBrick::OnTriggerEnter(Collider* other) {
  BallState* ball = LevelBall(other);
  if (!ball) return;
  // The reveal comes before the colour test, so a ball that is then rejected still uncovers the
  // value.
  if (isRandom) {
    isRandom = false;
    ShowValue();
  }
  if (isDefault != BallColor()) {
    Reject(ball);
    return;
  }
  // The choice is made once, at the first accepted ball. If owing does not start, isLast is
  // dropped and later balls are copied at their exit as usual. If it does, every accepted ball is
  // tallied in delayBallCnt and the counter is credited at once for copies that come later, 3 per
  // ball for X4.
  if (isLast) {
    UIManager* ui = Find<UIManager>();
    const int count = ui ? ui->GetBallCount() : 0;
    if (!isOverCnt && over_count_rules::StartsOwing(count)) {
      isOverCnt = true;
      if (ui) ui->SetOverStartCnt(count);
      StartRoutine("OverBallStartCheck", OverBallStartCheck());
    }
    if (isOverCnt) {
      ++delayBallCnt;
      if (ui) ui->SetBallCount(calcValue - 1);
    } else {
      isLast = false;
    }
  }
  isPass = true;
}

void CalcBrick::Reject(BallState* ball) {
  TutorialManager* tutorial = Find<TutorialManager>();
  // The tutorial hint is given only while no ball has been accepted by this gate.
  if (!isPass && tutorial) tutorial->FirstFailTutorial();
  if (myText) {
    // A flash cut short leaves the text part red, and the new one would take that as the colour to
    // return to. White is restored first.
    if (colorTwTemp.active()) {
      colorTwTemp.Kill();
      myText->SetColor(Color(1, 1, 1, 1));
    }
    Text* text = myText;
    colorTwTemp = tw::To([text] { return text->GetColor(); },
                         [text](Color c) { text->SetColor(c); }, Color(1, 0, 0, 1), 0.05f, life())
                      .SetEase(Ease::Linear)
                      .SetLoops(2, LoopType::Yoyo);
  }
  if (BallPoolingManager* pool = Find<BallPoolingManager>()) pool->ReturnBall(ball);
  ball->gameObject()->SetActive(false);
  if (AudioManager* audio = Find<AudioManager>()) audio->OnBallOutSound();
  if (UIManager* hud = Find<UIManager>()) hud->SetBallCount(-1);
}

void CalcBrick::OnTriggerExit(Collider* other) {
  BallState* ball = LevelBall(other);
  if (!ball) return;
  // The pulse changes the size by steps relative to the current one, so a restart has to begin
  // from kFontSize or the text would keep growing.
  if (myText && myText->fontSize != kFontSize) {
    StopRoutine("FontSizeDelay");
    myText->fontSize = kFontSize;
  }
  StartRoutine("FontSizeDelay", FontSizeDelay());
  // The level rises before any early return, so a ball that makes no copies here is still ready
  // for the next gate.
  ball->SetCalcLevel(calcLevel + 1);
  if (isOverCnt) {
    // While copies are owed, SpawnsAtExit decides from fakeCnt whether this exit still places
    // copies at once. Otherwise the ball leaves with just the pulse and its new level.
    if (!over_count_rules::SpawnsAtExit(fakeCnt)) return;
    ++fakeCnt;
  }
  // The copies; an empty pool skips a copy, and the count takes only the
  // balls really placed.
  const glm::vec3 at = ball->transform().position();
  Rigidbody* rb = ball->myRb;
  // Copies start with half of the ball's velocity.
  const glm::vec3 v = rb ? rb->velocity() * 0.5f : glm::vec3(0);
  int placed = 0;
  BallPoolingManager* pool = Find<BallPoolingManager>();
  // The ball itself is one of the n, so n - 1 copies are made: X4 runs i = 0, 1, 2. X9 uses all
  // eight offsets.
  for (int i = 0; i <= calcValue - 2 && i < int(spawnPos.size()); ++i) {
    BallState* copy = pool ? pool->GetBall() : nullptr;
    if (!copy) continue;
    // The level is set before the copy is activated, since it appears at the gate and may touch
    // the trigger at once.
    copy->SetCalcLevel(calcLevel + 1);
    copy->transform().SetPosition(at + spawnPos[size_t(i)]);
    if (copy->myRb) copy->myRb->SetVelocity(v);
    copy->gameObject()->SetActive(true);
    ++placed;
  }
  if (gate_rules::Sounds(soundCnt, isOverCnt)) {
    ++soundCnt;
    if (AudioManager* audio = Find<AudioManager>()) audio->OnBallSound(0);
  }
  UIManager* hud = Find<UIManager>();
  if (placed > 0 && hud) hud->SetBallCount(placed);
  if (calcValue >= 5 && !isShook) {
    isShook = true;
    if (MotionManager* motion = Find<MotionManager>()) motion->BigMoment();
  }
}

// Four steps up and four down: 25 grows to 35 and returns to 25, with `wait` seconds after each
// step.
Routine CalcBrick::FontSizeDelay() {
  for (int i = 0; i < 4; ++i) {
    if (myText) myText->fontSize += 2.5f;
    co_await Seconds(wait);
  }
  for (int i = 0; i < 4; ++i) {
    if (myText) myText->fontSize -= 2.5f;
    co_await Seconds(wait);
  }
}

Routine CalcBrick::OverBallStartCheck() {
  glm::vec3 point(0, transform().position().y, -1.5f);
  // Wait for the crowd around the gate to thin out.
  for (;;) {
    // The crowd is counted in a box centred 10 above the gate, again every overWait seconds until
    // it is thin enough.
    const int crowd = Physics::OverlapBoxCount(point + glm::vec3(0, 10, 0), glm::vec3(10, 15, 5),
                                               glm::quat(1, 0, 0, 0), kBallLayerMask);
    if (gate_rules::CrowdThinned(crowd)) break;
    co_await Seconds(overWait);
  }
  if (calcValue >= 5) point.y += 5;
  // The tally goes on growing during the wait, so it is turned into copies only now: 40 balls
  // through X4 owe 40 x 3 = 120.
  delayBallCnt *= calcValue - 1;
  over_count_rules::Release r = {delayBallCnt, 1};
  // Below kThinFrom every owed ball is released, with an add value of 1. From there on ThinRelease
  // sets both the number of balls and the add value passed to the UI manager.
  if (delayBallCnt >= over_count_rules::kThinFrom) {
    r = over_count_rules::ThinRelease(delayBallCnt, Random::Stream("course").Int(4, 5));
    if (UIManager* hud = Find<UIManager>()) hud->SetAddValue(r.addValue);
  }
  int remaining = r.balls, missing = 0;
  BallPoolingManager* pool = Find<BallPoolingManager>();
  while (remaining > 0) {
    // Up to six balls go out per 0.02 seconds, so 20 leave as 6, 6, 6 and 2, spread at twice the
    // usual offsets. A ball the pool cannot give still lowers `remaining`, so an empty pool cannot
    // keep the loop running.
    for (int j = 0; j < 6 && remaining > 0; ++j, --remaining) {
      BallState* ball = pool ? pool->GetBall() : nullptr;
      if (!ball) {
        ++missing;
        continue;
      }
      ball->SetCalcLevel(calcLevel + 1);
      ball->transform().SetPosition(point + 2.f * spawnPos[size_t(j)]);
      if (ball->myRb) ball->myRb->SetVelocity(glm::vec3(0, -3, 0));
      ball->gameObject()->SetActive(true);
    }
    co_await Seconds(0.02);
  }
  // Owed balls the pool could not give never appear: the count drops by them.
  UIManager* hud = Find<UIManager>();
  if (missing > 0 && hud) hud->SetBallCount(-missing);
}

// Only a cleared stage resets soundCnt; ResetStage leaves it, so it carries over into a retry.
void CalcBrick::ResetBrickSet() {
  soundCnt = 0;
  EndOverCount();
}

void CalcBrick::EndOverCount() {
  // Copies not yet released are dropped together with the routine.
  StopRoutine("OverBallStartCheck");
  delayBallCnt = 0;
  fakeCnt = 0;
  isLast = false;
  isOverCnt = false;
}

void CalcBrick::ResetStage() {
  DefaultConeSetting();
  // A failed stage ends the over-count mode too: its retry starts like any
  // stage, and its last gates decide again when SetLastBrick comes.
  EndOverCount();
}

MD_REGISTER(CalcBrick) {
  // Copies beyond the eight spawn offsets have nowhere to go: values above 9 are refused.
  t.Field("calcValue", &CalcBrick::calcValue).Range(0, 9);
  t.Field("calcLevel", &CalcBrick::calcLevel);
  t.Field("isDefault", &CalcBrick::isDefault);
  t.Field("isRandom", &CalcBrick::isRandom);
  t.Field("coneSet", &CalcBrick::coneSet);
  t.Field("myText", &CalcBrick::myText);
  t.Field("spawnPos", &CalcBrick::spawnPos);
  t.Field("wait", &CalcBrick::wait);
  t.Field("overWait", &CalcBrick::overWait);
  t.Op("DefaultConeSetting", &CalcBrick::DefaultConeSetting);
  t.Op("ChangeMyColor", &CalcBrick::ChangeMyColor);
  t.Op("ResetBrickSet", &CalcBrick::ResetBrickSet);
  t.Op("ResetStage", &CalcBrick::ResetStage);
}

}  // namespace md
