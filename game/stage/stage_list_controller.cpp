/*
 * Shows one design of a segment slot and prepares its gates. StageManager calls StageSetting at
 * each layout and, for the lowest slot, LastBrick after a delay. isLast then keeps that slot's
 * design on when OffOtherStage hides the others, until clearStage drops the mark.
 */
#include "game/stage/stage_list_controller.h"

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/prefs/prefs.h"
#include "game/camera/cam_change.h"
#include "game/course/calc_brick.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"

namespace md {

void StageListController::Start() {
  Need<GameEventManager>().clearStage.AddListener(this, &StageListController::ResetListController);
}

Object* StageListController::Holder() const {
  Object* design = gameObject()->child(currentLevel);
  return design ? design->child(0) : nullptr;
}

void StageListController::StageSetting(int _level) {
  // Child 0 is a fixed part and 0 means no design yet, so it must not be hidden.
  if (currentLevel != 0) gameObject()->child(currentLevel)->SetActive(false);
  int d;
  if (Need<StageManager>().GetStageLevel() <= 20) {
    // Level 3 shows child 5, level 20 child 22.
    d = PlayerPrefs::GetInt(keys::kBallStageLevel, 0) + 2;
  } else {
    // Draws again until the child differs from the one just shown, so above level 20 a slot does
    // not show the same design twice running.
    do {
      d = Random::Stream("course").Int(0, 19) + 2;
    } while (d == currentLevel);
  }
  currentLevel = d;
  Object* design = gameObject()->child(d);
  Object* holder = design->child(0);
  if (holder->childCount() > 4) {
    // Gates come in two pairs, 0 with 2 and 1 with 3, each pair sharing a value.
    for (auto [a, b] : {std::pair{0, 2}, std::pair{1, 3}}) {
      const int v = Random::Stream("course").Int(2, 4);
      if (auto* g = holder->child(a)->GetComponent<CalcBrick>()) g->SetCalcValue(v);
      if (auto* g = holder->child(b)->GetComponent<CalcBrick>()) g->SetCalcValue(v);
    }
  }
  // The last child is left out, as LastBrick looks for the camera part there. _level is the slot's
  // index in StageManager's list, counted from 0, not the stage level.
  for (int i = 0; i + 1 < holder->childCount(); ++i) {
    if (auto* g = holder->child(i)->GetComponent<CalcBrick>()) g->SetCalcLevel(_level);
  }
  design->SetActive(true);
}

void StageListController::LastBrick() {
  isLast = true;
  Object* holder = Holder();
  if (!holder || holder->childCount() == 0) return;
  if (auto* cam = holder->child(holder->childCount() - 1)->GetComponent<CamChange>())
    cam->SetLastCam();
  for (int i = 0; i + 1 < holder->childCount(); ++i) {
    if (auto* g = holder->child(i)->GetComponent<CalcBrick>()) g->SetLastBrick();
  }
}

void StageListController::OffOtherStage() {
  if (!isLast && gameObject()->activeSelf() && currentLevel != 0) {
    gameObject()->child(currentLevel)->SetActive(false);
  }
}

MD_REGISTER(StageListController) {
  t.Needs("GameEventManager");
  t.Needs("StageManager");
  t.Op("ResetListController", &StageListController::ResetListController);
}

}  // namespace md
