/*
 * Keeps a running count of the balls touching the wall, raised on trigger enter and lowered on
 * exit, and bursts the wall when the count reaches its target. The first ball also starts a loop
 * that fails the stage if the wall holds every live ball. CountWallSetting rebuilds the whole wall
 * on each enable: number, weight step, pieces and flags. The children are the pieces, and childCol
 * and childRb run parallel to them by index.
 */
#include "game/course/count_wall.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/animator.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/course/count_wall_rules.h"
#include "game/hud/audio_manager.h"
#include "game/hud/motion_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"

namespace md {

void CountWall::OnLoaded() {
  // Room for the pieces' lists, made before the wall first shows mid-play.
  const size_t pieces = size_t(gameObject()->childCount());
  childCol.reserve(pieces);
  childRb.reserve(pieces);
  offTemp.reserve(pieces);
}

void CountWall::Awake() {
  Object* self = gameObject();
  if (!myAnim) myAnim = self->GetComponent<Animator>();
  // The label is looked for under the second child of the first piece, and only if none was set.
  if (!myText && self->childCount() > 0 && self->child(0)->childCount() > 1)
    myText = self->child(0)->child(1)->GetComponentInChildren<Text>(true);
  childCol.clear();
  childRb.clear();
  for (int i = 0; i < self->childCount(); ++i) {
    // A piece without a collider or body still gets its null entry, which keeps index i in both
    // lists matched to child i.
    childCol.push_back(self->child(i)->GetComponent<BoxCollider>());
    childRb.push_back(self->child(i)->GetComponent<Rigidbody>());
  }
}

void CountWall::OnEnable() {
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.AddListener(this, &CountWall::ResetCountWall);
  CountWallSetting();
}

void CountWall::OnDisable() {
  StopAllRoutines();
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.RemoveListener(this, &CountWall::ResetCountWall);
}

void CountWall::CountWallSetting() {
  const StageManager* stage = Find<StageManager>();
  // Past the designed levels even a wall marked fixed loses the mark and draws its number.
  if (stage && count_wall_rules::DrawsItsCount(stage->GetStageLevel())) isFixed = false;
  if (myAnim) {
    myAnim->SetFloat("Weight", 0);
    // CrashWall leaves the animator off, so it has to be enabled again for the new wall.
    myAnim->SetEnabled(true);
    myAnim->Rebind();  // the pieces back where the burst found them
  }
  currentWeight = 0;
  isCrash = false;
  isFirst = true;
  offTemp.clear();
  if (!isFixed) {
    const int r =
        Random::Stream("course").Int(count_wall_rules::kDrawLo, count_wall_rules::kDrawHi);
    // For a draw of 3, a wall at y -60 needs 10 x 3 = 30 balls and one at y -40 needs 5 x 3 = 15.
    targetWeight = count_wall_rules::DrawnCount(transform().position().y, r);
  }
  // The target must not be 0, as StepFor divides by it. The division is whole: 30 gives 100 / 30 =
  // 3, a step of 0.03, so a full wall reaches a "Weight" of 0.9 rather than 1.
  addValue = StepFor(targetWeight);
  if (myText) myText->SetText(std::to_string(targetWeight));
  Object* self = gameObject();
  for (int i = 0; i < self->childCount(); ++i) {
    Object* piece = self->child(i);
    // A shrink left over from a burst would go on scaling down the piece that is being restored.
    tw::Kill(&piece->transform());
    if (i < int(childRb.size()) && childRb[size_t(i)]) childRb[size_t(i)]->SetKinematic(true);
    if (i < int(childCol.size()) && childCol[size_t(i)]) childCol[size_t(i)]->SetEnabled(true);
    piece->transform().SetRotation(glm::quat(1, 0, 0, 0));
    // The first three pieces take the first scale, the rest the second.
    piece->transform().SetLocalScale(brickScaleSet[i < 3 ? 0 : 1]);
    piece->SetActive(true);
  }
}

void CountWall::OnTriggerEnter(Collider* other) {
  if (!other || !other->gameObject()->CompareTag("Ball")) return;
  if (isFirst) {
    isFirst = false;
    StartRoutine("FailCheckLoop", FailCheckLoop());
  }
  ++currentWeight;
  if (myAnim) myAnim->SetFloat("Weight", myAnim->GetFloat("Weight") + addValue);
  // The weight rises by one per ball, so it meets the target exactly. isCrash keeps a second burst
  // from starting during the 0.2 seconds before the colliders go off.
  if (!isCrash && count_wall_rules::Bursts(currentWeight, targetWeight)) {
    isCrash = true;
    StartRoutine("CrashWall", CrashWall());
  }
}

void CountWall::OnTriggerExit(Collider* other) {
  // Once the burst has begun, balls leaving no longer lower the weight.
  if (!other || !other->gameObject()->CompareTag("Ball") || isCrash) return;
  --currentWeight;
  if (myAnim) myAnim->SetFloat("Weight", myAnim->GetFloat("Weight") - addValue);
}

Routine CountWall::FailCheckLoop() {
  for (;;) {
    if (isCrash) co_return;
    UIManager* ui = Find<UIManager>();
    // With 8 balls on the wall and 8 live, the stage fails; with 9 live, the loop looks again half
    // a second later. It ends for good once the wall bursts.
    if (ui && count_wall_rules::Fails(currentWeight, ui->GetBallCount())) {
      spdlog::info("count wall '{}': {} balls rest on it and {} are live; the stage is failed",
                   name(), currentWeight, ui->GetBallCount());
      ui->OnRetryBtn();
      co_return;
    }
    co_await Seconds(0.5);
  }
}

Routine CountWall::CrashWall() {
  // A running animator would go on posing the pieces that the explosion is meant to move.
  if (myAnim) myAnim->SetEnabled(false);
  co_await Seconds(0.2);
  if (AudioManager* audio = Find<AudioManager>()) audio->OnWallBurstSound();
  if (MotionManager* motion = Find<MotionManager>()) motion->BigMoment();
  Object* self = gameObject();
  for (int i = 0; i < self->childCount(); ++i) {
    Object* piece = self->child(i);
    offTemp.push_back(piece);
    if (piece->childCount() > 0) piece->child(0)->SetActive(true);
    Rigidbody* rb = i < int(childRb.size()) ? childRb[size_t(i)] : nullptr;
    if (rb) {
      // The pieces fly for the look only: their colliders go off below, so
      // they touch no ball and their spread draws from the effects.
      rb->SetKinematic(false);
      // The blast centre is the piece's own position scaled by 0.9 to 1.1, so it lies a little off
      // the piece in a random direction along that line: at y -60 it falls between -54 and -66.
      rb->AddExplosionForce(
          300.f, piece->transform().position() * Random::Stream("effects").Float(0.9f, 1.1f), 10.f,
          2.f);
    }
    if (i < int(childCol.size()) && childCol[size_t(i)]) childCol[size_t(i)]->SetEnabled(false);
    tw::Scale(piece->transform(), 0.f, 1.f).SetEase(Ease::Linear).OnComplete([this] {
      // All the shrinks last one second and start in child order, so each one that ends takes its
      // piece from the front of the queue. The queue may have been emptied by CountWallSetting in
      // the meantime.
      if (offTemp.empty()) return;
      offTemp.front()->SetActive(false);
      offTemp.pop_front();
    });
  }
}

// Stops the fail check and a burst still waiting, and hides each piece's first child, which the
// burst switched on. The pieces, colliders and flags are restored by CountWallSetting, not here.
void CountWall::ResetCountWall() {
  StopAllRoutines();
  currentWeight = 0;
  if (myAnim) myAnim->SetFloat("Weight", 0);
  Object* self = gameObject();
  for (int i = 0; i < self->childCount(); ++i) {
    Object* piece = self->child(i);
    if (piece->childCount() > 0) piece->child(0)->SetActive(false);
  }
}

MD_REGISTER(CountWall) {
  t.Field("myAnim", &CountWall::myAnim);
  t.Field("targetWeight", &CountWall::targetWeight);
  t.Field("brickScaleSet", &CountWall::brickScaleSet);
  t.Field("isFixed", &CountWall::isFixed);
  t.Op("CountWallSetting", &CountWall::CountWallSetting);
  t.Op("ResetCountWall", &CountWall::ResetCountWall);
}

}  // namespace md
