/*
 * Shows and hides two hint objects and runs the colour lesson as a short sequence.
 * ColorChangeTutorial stops the balls and game time, a delay then sets colorChangeTuto, and the
 * next press seen by Update closes the lesson and lets time run again. The stored preference only
 * limits FirstFailTutorial; a direct call of ColorChangeTutorial opens the lesson regardless of
 * it.
 */
#include "game/tutorial/tutorial_manager.h"

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"

namespace md {

TutorialManager* TutorialManager::instance = nullptr;

namespace {
int Level() {
  const StageManager* stage = Find<StageManager>();
  return stage ? stage->GetStageLevel() : 0;
}
void Show(Object* o, bool on) {
  if (o) o->SetActive(on);
}
}  // namespace

void TutorialManager::Awake() {
  if (!instance) instance = this;
  // A missing key reads as 0, so the lesson is still due; anything above 0 counts as spent.
  isFirstFail = PlayerPrefs::GetInt(keys::kFirstFail, 0) > 0;
}

void TutorialManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void TutorialManager::SpendFirstFail() {
  PlayerPrefs::SetInt(keys::kFirstFail, keys::kFirstFailValue);
  PlayerPrefs::Save();
  isFirstFail = true;
}

void TutorialManager::Start() {
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.AddListener(this, &TutorialManager::ResetTutorial);
  if (!isFirstFail && Level() >= 2) SpendFirstFail();
}

void TutorialManager::ResetTutorial() {
  // The same test as in Start, since levels are whole numbers; here it catches a level reached
  // while the game is running.
  if (!isFirstFail && Level() > 1) SpendFirstFail();
  Show(firstTutoSet, true);
}

void TutorialManager::FirstTutorialOff() {
  Show(firstTutoSet, false);
}

void TutorialManager::FirstNextCupTutorial() {
  Show(firstTutoSet, true);
}

void TutorialManager::FirstFailTutorial() {
  if (isFirstFail) return;
  // Marked as spent before the lesson opens, so a further failure returns at the check above.
  SpendFirstFail();
  ColorChangeTutorial();
}

void TutorialManager::ColorChangeTutorial() {
  if (BallController* balls = Find<BallController>()) balls->StopBall();
  ShowColorChange();
  Show(colorTutoSet, true);
  Time::SetTimeScale(0);
  StartRoutine("ColorTutoDelay", ColorTutoDelay());
}

void TutorialManager::ShowColorChange() {
  const BallController* balls = Find<BallController>();
  if (!balls || balls->skinNum < 0 || balls->skinNum > 5) return;
  // Gate k passes the balls of state k: the colours of the skin's two gates.
  const size_t now = balls->GetBallColor() ? 0 : 1;
  // Each skin has two neighbouring entries. For skin 2 with GetBallColor() false, gates is 4 and
  // now is 1, so the lesson shows entry 5 turning into entry 4. Skins 0 to 5 thus reach entries 0
  // to 11.
  const size_t gates = 2 * size_t(balls->skinNum);
  if (colorFrom) colorFrom->SetColor(balls->brickColSet[gates + now]);
  if (colorTo) colorTo->SetColor(balls->brickColSet[gates + 1 - now]);
}

Routine TutorialManager::ColorTutoDelay() {
  // Game time stands at 0 by now, so a wait in game seconds would never end. Presses during this
  // delay do not close the lesson.
  co_await RealSeconds(0.7);
  colorChangeTuto = true;
}

void TutorialManager::Update() {
  if (!Input::GetPointerDown() || !colorChangeTuto) return;
  // Cleared at once, so one lesson takes one closing press and later presses stop at the check
  // above.
  colorChangeTuto = false;
  if (BallController* balls = Find<BallController>()) balls->ColorChangeTutorialEnd();
  Show(colorTutoSet, false);
  Time::SetTimeScale(1);
}

MD_REGISTER(TutorialManager) {
  t.Field("firstTutoSet", &TutorialManager::firstTutoSet);
  t.Field("colorTutoSet", &TutorialManager::colorTutoSet);
  t.Field("colorFrom", &TutorialManager::colorFrom);
  t.Field("colorTo", &TutorialManager::colorTo);
  t.Op("FirstTutorialOff", &TutorialManager::FirstTutorialOff);
  t.Op("FirstNextCupTutorial", &TutorialManager::FirstNextCupTutorial);
  t.Op("FirstFailTutorial", &TutorialManager::FirstFailTutorial);
  t.Op("ColorChangeTutorial", &TutorialManager::ColorChangeTutorial);
}

}  // namespace md
