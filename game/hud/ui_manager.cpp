#include "game/hud/ui_manager.h"

#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/hud/audio_manager.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/ranking_manager.h"
#include "game/hud/rv_manager.h"
#include "game/hud/store_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_report.h"

namespace md {

UIManager* UIManager::instance = nullptr;

namespace {
void Show(Object* o, bool on) {
  if (o) o->SetActive(on);
}
}  // namespace

void UIManager::Awake() {
  if (!instance) instance = this;
  SetGauge("count", [this] { return double(count); });
  SetGauge("fill", [this] { return double(fillCnt); });
}

void UIManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void UIManager::Start() {
  GameEventManager::instance->resetStage.AddListener(this, &UIManager::ResetUI);
  GameEventManager::instance->clearStage.AddListener(this, &UIManager::OnClearUI);
  Show(endingSet, false);
  SetStageText();
  totalCoinCnt = PlayerPrefs::GetInt(keys::kCoinCount, 0);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
  isHaptic = PlayerPrefs::GetInt(keys::kIsOnHaptic, 0) == 0;
  // The stored switch states (1 = off).
  if (PlayerPrefs::GetInt(keys::kIsOnHaptic, 0) != 0) {
    if (HapticManager::instance) HapticManager::instance->OffHaptic();
    isHaptic = false;
  }
  if (PlayerPrefs::GetInt(keys::kIsOnAudio, 0) != 0) {
    if (AudioManager::instance) AudioManager::instance->OffAudio();
    isAudio = false;
  }
}

void UIManager::SetStageText() {
  const int level = StageManager::instance ? StageManager::instance->GetStageLevel() : 0;
  if (stageText) stageText->text = "STAGE " + std::to_string(level + 1);
}

void UIManager::SetFillText() {
  if (countFillText) countFillText->text = std::to_string(fillCnt) + " / 50";
}

void UIManager::SetBallCount(int cnt) {
  count += cnt;
  if (count == 0) OnRetryBtn();
}

void UIManager::GoalUIOn() {
  fillValue = (100.f / float(targetCnt)) * 0.01f;
  SetFillText();
  Show(countFill ? countFill->gameObject() : nullptr, true);
  Show(countFillBG ? countFillBG->gameObject() : nullptr, true);
}

void UIManager::AddFillCount() {
  if (fillCnt == overCnt) addCnt = addValue;
  fillCnt += addCnt;
  if (fillCnt == 50) {
    fillValue = 0.0033333334f;
  } else if (fillCnt == 200) {
    fillValue = 0.0022222223f;
  }
  if (countFill) countFill->SetFillAmount(std::min(1.f, countFill->fillAmount + fillValue));
  SetFillText();
}

void UIManager::OffStartUI() {
  Show(settingBtn, false);
  Show(coinUI, false);
  Show(storeBtn, false);
}

void UIManager::NewSkinNoti(bool isOnOff) {
  if (!storeBtn) return;
  for (int i = 0; i < 2 && i < storeBtn->childCount(); ++i) storeBtn->child(i)->SetActive(isOnOff);
}

void UIManager::OnRetryBtn() {
  if (BallController::instance) BallController::instance->StopBall();
  StageReport::Get().StageEnded("fail", fillCnt, coinCnt);
  StartRoutine("RetryBtnDelay", RetryBtnDelay());
}

Routine UIManager::RetryBtnDelay() {
  co_await Seconds(1);
  Show(blackBG, true);
  Show(retryBtn, true);
}

void UIManager::OnClearUI() {
  Show(countFill ? countFill->gameObject() : nullptr, false);
  Show(countFillBG ? countFillBG->gameObject() : nullptr, false);
  Show(blackBG, true);
  Show(endingSet, true);
  isClear = true;
  if (count != fillCnt) count = fillCnt;
  if (RankingManager::instance) RankingManager::instance->SetScore(count);
  Show(coinUI, true);
  StageReport::Get().StageEnded("clear", count, coinCnt);
}

void UIManager::EndAction() {
  if (!isClear) return;
  Show(nextBtn, false);
  Show(rvGetBtn, false);
  if (RVManager::instance) RVManager::instance->ResetRV();
}

void UIManager::ResetUI() {
  StopRoutine("NextBtnDelay");
  SetStageText();
  Show(settingBtn, true);
  Show(retryBtn, false);
  Show(coinUI, true);
  Show(storeBtn, true);
  if (nextBtn) nextBtn->transform().SetLocalScale(glm::vec3(0));
  Show(nextBtn, false);
  Show(blackBG, false);
  Show(endingSet, false);
  Show(rvGetBtn, false);
  Show(cpUI, false);
  coinCnt = 0;
  count = 0;
  fillCnt = 0;
  coinAddCheckValue = 400;
  addCnt = 1;
  isClear = false;
  if (countFill) countFill->SetFillAmount(0);
  SetFillText();
  Show(countFill ? countFill->gameObject() : nullptr, false);
  Show(countFillBG ? countFillBG->gameObject() : nullptr, false);
}

// --- Rewarded bonus --------------------------------------------------------

void UIManager::OffRVBtn() {
  Show(rvGetBtn, false);
  Show(nextBtn, false);
}

void UIManager::CancleRV() {
  Show(nextBtn, true);
  if (nextBtn) tw::Scale(nextBtn->transform(), 1.f, 0.5f).SetEase(Ease::OutSine);
}

void UIManager::OnRVBtn() {
  Show(nextBtn, false);
  Show(rvGetBtn, false);
  const int mul = RVManager::instance ? RVManager::instance->GetCoinMulValue() : 1;
  CoinGetAction(coinCnt * mul);
  StartRoutine("CoinLineEffect", CoinLineEffect());
  if (RVManager::instance) RVManager::instance->ResetRV();
}

// --- Store and coins ---------------------------------------------------------

void UIManager::OnStoreBtn() {
  if (storeCoin) storeCoin->text = std::to_string(totalCoinCnt);
  Show(storeSet, true);
  if (StoreManager::instance) StoreManager::instance->OnStoreSet();
}

void UIManager::OffStoreBtn() {
  Show(storeSet, false);
  if (StoreManager::instance) StoreManager::instance->OffStoreSet();
}

void UIManager::BuySkin(int cost) {
  totalCoinCnt -= cost;
  PlayerPrefs::SetInt(keys::kCoinCount, totalCoinCnt);
  PlayerPrefs::Save();
  if (storeCoin) storeCoin->text = std::to_string(totalCoinCnt);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
}

void UIManager::StopNextDelay() {
  StopRoutine("NextBtnDelay");
  Show(nextBtn, false);
}

void UIManager::CoinGetAction(int coins) {
  if (coins <= 0) return;
  totalCoinCnt += coins;
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
}

Routine UIManager::CoinLineEffect() {
  co_await Seconds(2.5);
  PlayerPrefs::SetInt(keys::kCoinCount, totalCoinCnt);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
  if (GameEventManager::instance) GameEventManager::instance->OnNextStage();
}

MD_REGISTER(UIManager) {
  t.Needs("GameEventManager");
  t.Field("blackBG", &UIManager::blackBG);
  t.Field("settingBtn", &UIManager::settingBtn);
  t.Field("coinUI", &UIManager::coinUI);
  t.Field("endingSet", &UIManager::endingSet);
  t.Field("nextBtn", &UIManager::nextBtn);
  t.Field("retryBtn", &UIManager::retryBtn);
  t.Field("storeBtn", &UIManager::storeBtn);
  t.Field("rvGetBtn", &UIManager::rvGetBtn);
  t.Field("cpUI", &UIManager::cpUI);
  t.Field("stageText", &UIManager::stageText);
  t.Field("countFill", &UIManager::countFill);
  t.Field("countFillBG", &UIManager::countFillBG);
  t.Field("countFillText", &UIManager::countFillText);
  t.Field("coinCountText", &UIManager::coinCountText);
  t.Op("OnRetryBtn", &UIManager::OnRetryBtn);
  t.Op("EndAction", &UIManager::EndAction);
  t.Field("storeSet", &UIManager::storeSet);
  t.Field("storeCoin", &UIManager::storeCoin);
  t.Op("OnStoreBtn", &UIManager::OnStoreBtn);
  t.Op("OffStoreBtn", &UIManager::OffStoreBtn);
  t.Op("OffRVBtn", &UIManager::OffRVBtn);
  t.Op("CancleRV", &UIManager::CancleRV);
  t.Op("OnRVBtn", &UIManager::OnRVBtn);
}

}  // namespace md
