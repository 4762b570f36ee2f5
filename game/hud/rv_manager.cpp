/*
 * Runs a bonus gauge: an arrow swings over half a turn, the zone under it multiplies the stage's
 * coins, and a press stops it and asks for a rewarded video. RVMove starts the swing, LateUpdate
 * keeps the label in step, and GetRVBtn fixes the multiplier and starts RVDelay, which reports to
 * UIManager. arrowTw also serves as the sign that a swing is running. ResetRV clears all this for
 * the next stage.
 */
#include "game/hud/rv_manager.h"

#include <cmath>

#include "engine/core/manager.h"
#include "engine/core/portable_math.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/ui/graphic.h"
#include "game/hud/audio_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "services/ads/ads_manager.h"

namespace md {

RVManager* RVManager::instance = nullptr;

void RVManager::Awake() {
  if (!instance) instance = this;
  Need<GameEventManager>().resetStage.AddListener(this, &RVManager::ResetRV);
  if (gameObject()->childCount() > 3) arrow = gameObject()->child(3);
  if (arrow) startArrowRot = arrow->transform().localRotation();
}

void RVManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RVManager::RVMove() {
  gaugeNum = Random::Stream("hud").Int(0, 2);
  // The first three children are the gauges, matching the columns of ZoneValue's table; the arrow
  // is the fourth.
  if (gaugeNum < gameObject()->childCount()) gameObject()->child(gaugeNum)->SetActive(true);
  if (!arrow) return;
  arrow->SetActive(true);
  // A repeated call replaces the swing, or two tweens would turn the same arrow.
  if (arrowTw) arrowTw.Kill();
  // Half a turn clockwise from where the arrow stands, and back, each way in 1 s.
  Transform* t = &arrow->transform();
  const glm::quat from = t->localRotation();
  // The angle from `from` runs 0 to -180 and back; the start is read once.
  arrowTw =
      tw::To([] { return 0.f; },
             [t, from](float a) {
               t->SetLocalRotation(from * pmath::AngleAxis(glm::radians(a), glm::vec3(0, 0, 1)));
             },
             -180.f, 1.f, life(), t)
          .SetEase(Ease::Linear)
          .SetLoops(-1, LoopType::Yoyo);
}

namespace {
// The arrow's local z angle in degrees, 0 to 360.
float ArrowAngle(Object* arrow) {
  float z = arrow ? arrow->transform().localEulerAngles().z : 0.f;
  z = std::fmod(z, 360.f);
  // The remainder keeps its sign, so -30 is lifted to 330, the range ZoneValue's rows are written
  // for.
  if (z < 0) z += 360.f;
  return z;
}
}  // namespace

int RVManager::CurrentZoneValue() const {
  return ZoneValue(gaugeNum, ArrowAngle(arrow));
}

// After the tweens: the label follows the arrow where this frame put it.
void RVManager::LateUpdate() {
  if (!arrowTw) return;
  const int mul = CurrentZoneValue();
  // Crossing into a row with the same multiplier changes nothing: gauge 0 gives 3 on both sides of
  // 14 degrees, so there is no tick.
  if (mul == shownZone_) return;
  // The first look at the swing sets the label; later changes also tick.
  AudioManager* audio = Find<AudioManager>();
  if (shownZone_ != 0 && audio) audio->OnGaugeTickSound();
  ShowReward(mul);
}

// "GET 15 COINS": the stage's coins times the zone's multiplier.
void RVManager::ShowReward(int mul) {
  shownZone_ = mul;
  if (!rewardText) return;
  const UIManager* hud = Find<UIManager>();
  const int coins = hud ? hud->coinCnt * mul : 0;
  rewardText->text = "GET " + std::to_string(coins) + " COIN" + (coins == 1 ? "" : "S");
}

// Picks the row by angle and the column by gauge. Gauge 1 at 320 degrees falls in [315, 330) and
// gives 5.
int RVManager::ZoneValue(int gauge, float z) {
  // Rows: [0, 14), [14, 32), [32, 46), [46, 90], (90, 270), [270, 315),
  // [315, 330), [330, 331), [331, 347), [347, 360].
  static constexpr int kTable[10][3] = {{3, 3, 3}, {3, 3, 5}, {3, 2, 5}, {3, 2, 3}, {2, 2, 2},
                                        {2, 3, 2}, {2, 5, 2}, {2, 5, 3}, {5, 5, 3}, {5, 3, 3}};
  int row;
  if (z < 14)
    row = 0;
  else if (z < 32)
    row = 1;
  else if (z < 46)
    row = 2;
  else if (z <= 90)
    row = 3;
  else if (z < 270)
    row = 4;
  else if (z < 315)
    row = 5;
  else if (z < 330)
    row = 6;
  else if (z < 331)
    row = 7;
  else if (z < 347)
    row = 8;
  else
    row = 9;
  // An unknown gauge falls back to column 0, which keeps the index inside the table.
  if (gauge < 0 || gauge > 2) gauge = 0;
  return kTable[row][gauge];
}

void RVManager::GetRVBtn() {
  AdsManager* ads = Find<AdsManager>();
  if (!ads || !ads->IsRewardedReady() || isClick || !arrowTw) {
    // No video to show: the button is used up for this clear screen.
    isClick = true;
    return;
  }
  if (UIManager* hud = Find<UIManager>()) hud->StopNextDelay();
  isClick = true;
  arrowTw.Kill();
  // Emptied as well as killed, since LateUpdate and a further press test this reference.
  arrowTw = {};
  // Taken from the angle where the arrow stopped; ShowReward then makes the label agree with it.
  coinMulValue = ZoneValue(gaugeNum, ArrowAngle(arrow));
  ShowReward(coinMulValue);
  if (AudioManager* audio = Find<AudioManager>()) audio->OnGaugeStopSound();
  StartRoutine("RVDelay", RVDelay());
}

Routine RVManager::RVDelay() {
  if (UIManager* hud = Find<UIManager>()) hud->OffRVBtn();
  co_await Seconds(wait);
  if (AdsManager* ads = Find<AdsManager>()) {
    // The callback captures nothing and looks up the HUD when it fires, so it holds no pointer
    // that could go stale meanwhile.
    ads->ShowRewardedVideo(
        [] {
          if (UIManager* hud = Find<UIManager>()) hud->OnRVBtn();
        },
        "RV");
  }
  // This wait counts from the request for the video, not from its callback.
  co_await Seconds(cancleWait);
  if (UIManager* hud = Find<UIManager>()) hud->CancleRV();
}

void RVManager::ResetRV() {
  // Stopped first, so a pending CancleRV does not reach into the next stage.
  StopRoutine("RVDelay");
  isClick = false;
  coinMulValue = 2;
  gaugeNum = 0;
  if (arrowTw) arrowTw.Kill();
  arrowTw = {};
  // RVMove starts from wherever the arrow stands, so without this the next swing would begin at
  // the last stopping point.
  if (arrow) arrow->transform().SetLocalRotation(startArrowRot);
  // No zone has the value 0, so the next swing's first label is set without a tick.
  shownZone_ = 0;
  for (int i = 0; i < gameObject()->childCount(); ++i) gameObject()->child(i)->SetActive(false);
}

MD_REGISTER(RVManager) {
  t.Field("wait", &RVManager::wait);
  t.Field("cancleWait", &RVManager::cancleWait);
  t.Field("rewardText", &RVManager::rewardText);
  t.Op("RVMove", &RVManager::RVMove);
  t.Op("GetRVBtn", &RVManager::GetRVBtn);
  t.Needs("GameEventManager");
  t.Op("ResetRV", &RVManager::ResetRV);
}

}  // namespace md
