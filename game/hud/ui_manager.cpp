#include "game/hud/ui_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "engine/render/sprite.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_controller.h"
#include "game/course/over_count_rules.h"
#include "game/hud/audio_manager.h"
#include "game/hud/goal_fill.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/motion_manager.h"
#include "game/hud/ranking_manager.h"
#include "game/hud/rv_manager.h"
#include "game/hud/settings_switches.h"
#include "game/hud/store_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_report.h"
#include "game/stage/stage_rules.h"
#include "services/ads/ads_manager.h"
#include "services/ads/time_interstitial_shower.h"

namespace md {

UIManager* UIManager::instance = nullptr;

namespace {

void Show(Object* o, bool on) {
  if (o) o->SetActive(on);
}
Object* ObjectOf(Component* c) {
  return c ? c->gameObject() : nullptr;
}

// The flash line ends white with this alpha.
const Color kLineFlash = Color::FromBytes(255, 255, 255, 140);

// One jump of a UI element's anchored position: straight towards `end`
// while rising `height` and falling back, linear over `duration`.
TweenRef JumpAnchored(RectTransform* rt, glm::vec2 end, float height, float duration) {
  const glm::vec2 start = rt->GetAnchoredPosition();
  // The tween runs 0 to 1 and reads its start once, when it begins.
  return tw::To([] { return 0.f; },
                [rt, start, end, height](float p) {
                  const glm::vec2 flat = start + (end - start) * p;
                  rt->SetAnchoredPosition(flat + glm::vec2(0, height * 4.f * p * (1.f - p)));
                },
                1.f, duration, rt->life(), rt)
      .SetEase(Ease::Linear);
}

}  // namespace

void UIManager::Awake() {
  if (!instance) instance = this;
  SetGauge(
      "count", [this] { return double(count); }, this);
  SetGauge(
      "fill", [this] { return double(fillCnt); }, this);
}

void UIManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  DropGauges(this);
}

void UIManager::Start() {
  GameEventManager& events = Need<GameEventManager>();
  events.resetStage.AddListener(this, &UIManager::ResetUI);
  events.clearStage.AddListener(this, &UIManager::OnClearUI);
  Show(endingSet, false);
  if (coinUI && coinUI->childCount() >= 2) {
    targetCoinUI = coinUI->child(0);
    coinCountText = coinUI->child(1)->GetComponent<Text>();
  } else if (coinUI) {
    spdlog::warn("{}: the coin counter needs the icon as child 0 and the balance text as child 1",
                 coinUI->path());
  }
  if (effectCoinText) effectCoinTextParent = effectCoinText->gameObject()->parent();
  if (effectCoin) effectCoinParent = effectCoin->parent();
  if (int(actionCoinSet.size()) < CoinPayout::kMaxFlyingCoins)
    spdlog::warn("UIManager: {} flying coins in actionCoinSet; a payout flies up to {}",
                 actionCoinSet.size(), CoinPayout::kMaxFlyingCoins);
  SetStageText();
  totalCoinCnt = PlayerPrefs::GetInt(keys::kCoinCount, 0);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
  FirstSetUI();
  if (auto* rt = stageText ? stageText->gameObject()->GetComponent<RectTransform>() : nullptr) {
    stageTextHome_ = rt->GetAnchoredPosition();
    stageTextHomeKnown_ = true;
  }
  Show(effectCoinSet, false);
}

// The stored switch states; the scene places every knob at "on".
void UIManager::FirstSetUI() {
  const settings_switches::States stored = settings_switches::Stored();
  isHaptic = stored.vibration;
  if (!stored.vibration) {
    if (HapticManager* haptics = Find<HapticManager>()) haptics->OffHaptic();
    SetSwitch(settings_switches::kVibration, false);
  }
  if (!stored.sound) {
    if (AudioManager* audio = Find<AudioManager>()) audio->OffAudio();
    isAudio = false;
    SetSwitch(settings_switches::kSound, false);
  }
  if (!stored.music) {
    if (AudioManager* audio = Find<AudioManager>()) audio->OffMusic();
    isMusic = false;
    SetSwitch(settings_switches::kMusic, false);
  }
  isReduceMotion = stored.reduceMotion;
  if (!isReduceMotion) SetSwitch(settings_switches::kReduceMotion, false);
  isShapes = stored.shapes;
  if (!isShapes) SetSwitch(settings_switches::kShapes, false);
}

void UIManager::SetSwitch(int index, bool on) {
  settings_switches::Flip(settingBtns, stateImage, index, on);
}

// The label's two places: below the start screen's buttons, or (in play)
// up in their row and smaller, out of the way of the course.
void UIManager::PlaceStageText(bool inPlay) {
  if (!stageText || !stageTextHomeKnown_) return;
  auto* rt = stageText->gameObject()->GetComponent<RectTransform>();
  if (!rt) return;
  stageTextTw_.Kill();
  stageTextScaleTw_.Kill();
  const glm::vec2 to = inPlay ? glm::vec2(stageTextHome_.x, stageTextPlayY) : stageTextHome_;
  const float scale = inPlay ? stageTextPlayScale : 1.f;
  Transform& t = stageText->gameObject()->transform();
  if (!inPlay || MotionManager::ReduceMotion()) {
    rt->SetAnchoredPosition(to);
    t.SetLocalScale(glm::vec3(scale, scale, 1));
    return;
  }
  stageTextTw_ = tw::To([rt] { return glm::vec3(rt->GetAnchoredPosition(), 0); },
                        [rt](glm::vec3 p) { rt->SetAnchoredPosition(glm::vec2(p)); },
                        glm::vec3(to, 0), 0.35f, rt->life(), rt)
                     .SetEase(Ease::OutCubic);
  stageTextScaleTw_ = tw::Scale(t, glm::vec3(scale, scale, 1), 0.35f).SetEase(Ease::OutCubic);
}

// A little pop of the goal counter at each arrival; a flood keeps it up.
void UIManager::BumpFillText() {
  if (!countFillText) return;
  Transform& t = countFillText->gameObject()->transform();
  fillBumpTw_.Kill();
  const float s = std::max(t.localScale().x, 1.14f);
  t.SetLocalScale(glm::vec3(s, s, 1));
  fillBumpTw_ = tw::Scale(t, glm::vec3(1), 0.16f).SetEase(Ease::OutQuad);
}

void UIManager::SetStageText() {
  const StageManager* stage = Find<StageManager>();
  const int level = stage ? stage->GetStageLevel() : 0;
  if (stageText) stageText->text = "STAGE " + std::to_string(level + 1);
}

void UIManager::SetFillText() {
  if (countFillText) countFillText->text = goal_fill::Text(fillCnt);
}

void UIManager::SetBallCount(int cnt) {
  count += cnt;
  if (stage_rules::CountFails(count)) OnRetryBtn();
}

void UIManager::GoalUIOn() {
  SetFillText();
  Show(ObjectOf(countFill), true);
  Show(ObjectOf(countFillBG), true);
}

void UIManager::AddFillCount() {
  const goal_fill::Fill fill = goal_fill::AddBall(fillCnt, addCnt, overCnt, addValue);
  fillCnt = fill.fillCnt;
  addCnt = fill.addCnt;
  // The bar says what the text says: it is full when the goal is reached,
  // and the text then tells how far past the goal the count has gone.
  if (countFill) countFill->SetFillAmount(goal_fill::Fraction(fillCnt));
  SetFillText();
  BumpFillText();
  CoinMarkCheck();
}

void UIManager::CoinMarkCheck() {
  const stage_rules::CoinMark mark = stage_rules::CoinMarkAt(fillCnt, coinAddCheckValue);
  coinAddCheckValue = mark.nextHundred;
  if (mark.earned) OnCoinEffect();
}

void UIManager::OnCoinEffect() {
  ++coinCnt;
  // A running pulse starts again from scale 1 instead of stacking.
  if (effectCoinTw[0].active()) {
    effectCoinTw[0].Kill();
    effectCoinTw[1].Kill();
    if (effectCoinParent) effectCoinParent->transform().SetLocalScale(glm::vec3(1));
    if (effectCoinTextParent) effectCoinTextParent->transform().SetLocalScale(glm::vec3(1));
  }
  Object* parents[2] = {effectCoinParent, effectCoinTextParent};
  for (int i = 0; i < 2; ++i) {
    if (!parents[i]) continue;
    effectCoinTw[i] = tw::ScaleY(parents[i]->transform(), 1.5f, 0.1f)
                          .SetEase(Ease::Linear)
                          .SetLoops(2, LoopType::Yoyo)
                          .OnComplete([this, i] { effectCoinTw[i] = TweenRef(); });
  }
  if (effectCoinText) effectCoinText->text = std::to_string(coinCnt);
}

void UIManager::OffStartUI() {
  Show(settingBtn, false);
  Show(coinUI, false);
  Show(storeBtn, false);
  // The cross-promotion tile of the first start screen: play has begun, and
  // a tap meant for the course must not open a store page.
  Show(cpUI, false);
  Show(effectCoinSet, true);
  PlaceStageText(true);
}

void UIManager::OnOffSettingPanel() {
  const bool open = settingPanel && settingPanel->activeSelf();
  Show(settingPanel, !open);
  Show(blackBG, !open);
}

// Flips a switch: its state, its manager (when there is one) and its look.
template <class M>
void UIManager::Toggle(bool& state, int index, M* manager, void (M::*on)(), void (M::*off)()) {
  state = !state;
  if (manager) (manager->*(state ? on : off))();
  SetSwitch(index, state);
}

void UIManager::OnOffAudioBtn() {
  Toggle(isAudio, settings_switches::kSound, Find<AudioManager>(), &AudioManager::OnAudio,
         &AudioManager::OffAudio);
}

void UIManager::OnOffHapticBtn() {
  Toggle(isHaptic, settings_switches::kVibration, Find<HapticManager>(), &HapticManager::OnHaptic,
         &HapticManager::OffHaptic);
}

void UIManager::OnOffMusicBtn() {
  Toggle(isMusic, settings_switches::kMusic, Find<AudioManager>(), &AudioManager::OnMusic,
         &AudioManager::OffMusic);
}

void UIManager::OnOffMotionBtn() {
  Toggle(isReduceMotion, settings_switches::kReduceMotion, Find<MotionManager>(),
         &MotionManager::OnReduceMotion, &MotionManager::OffReduceMotion);
}

// The shapes on the balls and gates belong to the ball looks, which keep
// the setting ("Shapes": 1 = on).
void UIManager::OnOffShapesBtn() {
  isShapes = !isShapes;
  if (BallController* balls = Find<BallController>())
    balls->SetShapes(isShapes);
  else
    PlayerPrefs::SetInt(keys::kShapes, isShapes ? 1 : 0);
  SetSwitch(settings_switches::kShapes, isShapes);
}

void UIManager::OnStoreBtn() {
  if (storeCoin) storeCoin->text = std::to_string(totalCoinCnt);
  Show(storeSet, true);
  if (StoreManager* store = Find<StoreManager>()) store->OnStoreSet();
}

void UIManager::OffStoreBtn() {
  Show(storeSet, false);
  if (StoreManager* store = Find<StoreManager>()) store->OffStoreSet();
}

void UIManager::NewSkinNoti(bool isOnOff) {
  if (!storeBtn) return;
  for (int i = 0; i < 2 && i < storeBtn->childCount(); ++i) storeBtn->child(i)->SetActive(isOnOff);
}

// A developer's button: every saved key goes, and the game starts over at the boot scene.
void UIManager::ReLoadSceneBtn() {
  PlayerPrefs::DeleteAll();
  PlayerPrefs::Save();
  if (Engine* e = Engine::current()) e->LoadScene(0);
}

void UIManager::OnRetryBtn() {
  if (BallController* balls = Find<BallController>()) balls->StopBall();
  StageReport::Get().StageEnded("fail", fillCnt, coinCnt);
  StartRoutine("RetryBtnDelay", RetryBtnDelay());
}

Routine UIManager::RetryBtnDelay() {
  co_await Seconds(1);
  Show(blackBG, true);
  Show(retryBtn, true);
}

void UIManager::OnClearUI() {
  Show(ObjectOf(countFill), false);
  Show(ObjectOf(countFillBG), false);
  Show(blackBG, true);
  Show(endingSet, true);
  isClear = true;
  if (count != fillCnt) count = fillCnt;
  if (RankingManager* ranking = Find<RankingManager>()) ranking->SetScore(count);
  // The stage is kept now, with the scores just written: a game closed on
  // the clear screen starts at the next stage.
  if (StageManager* stage = Find<StageManager>()) stage->KeepClear();
  Show(coinUI, true);
  // One coin pill on the clear screen, the balance; the earned coins stand
  // in the clear screen's own box.
  Show(effectCoinSet, false);
  if (clearCoinText) clearCoinText->text = "+" + std::to_string(coinCnt);
  StageReport::Get().StageEnded("clear", count, coinCnt);
}

void UIManager::NextDelay() {
  Show(cpUI, true);
  Show(rvGetBtn, true);
  if (RVManager* rv = Find<RVManager>()) rv->RVMove();
  StartRoutine("NextBtnDelay", NextBtnDelay());
}

Routine UIManager::NextBtnDelay() {
  co_await Seconds(nextWait);
  Show(nextBtn, true);
  // It grows from nothing, also at the first clear after the launch, before
  // any reset has shrunk it.
  if (nextBtn) {
    nextBtn->transform().SetLocalScale(glm::vec3(0));
    tw::Scale(nextBtn->transform(), 1.f, 0.5f).SetEase(Ease::OutSine);
  }
}

void UIManager::StopNextDelay() {
  StopRoutine("NextBtnDelay");
  Show(nextBtn, false);
}

void UIManager::OnNextBtn() {
  // The first two stages never show an interstitial here.
  const StageManager* stage = Find<StageManager>();
  AdsManager* ads = Find<AdsManager>();
  TimeInterstitialShower* shower = Find<TimeInterstitialShower>();
  const bool shown = stage && stage->GetStageLevel() >= 2 && ads && ads->IsInterstitialReady() &&
                     shower && shower->CheckTimeAndShowInterstitial("IS");
  // When the ad closes, the hub's dismissal handler calls EndAction.
  if (!shown) EndAction();
}

void UIManager::EndAction() {
  if (!isClear) return;
  // One payout per clear: a second press of next, or an ad closing after the
  // payout began, must not pay the stage again.
  if (IsRoutineRunning("CoinLineEffect")) return;
  Show(nextBtn, false);
  Show(rvGetBtn, false);
  if (RVManager* rv = Find<RVManager>()) rv->ResetRV();
  CoinGetAction(coinCnt);
  StartRoutine("CoinLineEffect", CoinLineEffect());
}

void UIManager::ResetUI() {
  StopRoutine("NextBtnDelay");
  SetStageText();
  PlaceStageText(false);
  Show(effectCoinSet, false);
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
  if (actionCoinLineEffect) actionCoinLineEffect->SetColor(Color::FromBytes(255, 255, 255, 0));
  coinCnt = 0;
  count = 0;
  fillCnt = 0;
  coinAddCheckValue = stage_rules::kFirstHundredMark;
  addCnt = 1;
  // The over-count weighting belongs to the stage whose gate set it.
  overCnt = over_count_rules::kOverStartCount;
  addValue = 1;
  isClear = false;
  if (countFill) countFill->SetFillAmount(0);
  SetFillText();
  Show(ObjectOf(countFill), false);
  Show(ObjectOf(countFillBG), false);
  if (effectCoinText) effectCoinText->text = "0";
}

// The payout. The new balance is stored (and saved) before anything flies,
// so a game closed during the animation keeps the coins; the flights only
// show them arriving, one coin per landing.
void UIManager::CoinGetAction(int coinCnt) {
  const CoinPayout::Split split = CoinPayout::SplitOf(coinCnt, int(actionCoinSet.size()));
  totalCoinCnt = keys::AddCapped(totalCoinCnt, split.atOnce);
  payout_.TakeOff(split.flying);
  PlayerPrefs::SetInt(keys::kCoinCount, keys::AddCapped(totalCoinCnt, payout_.inFlight()));
  PlayerPrefs::Save();
  for (int i = 0; i < split.flying; ++i) {
    if (actionCoinSet[i]) StartRoutine("CoinAction", CoinAction(actionCoinSet[i]));
  }
}

// One coin: three bounces outward along one line, then into the coin icon.
Routine UIManager::CoinAction(Object* coin) {
  auto* rt = coin->GetComponent<RectTransform>();
  coin->SetActive(true);
  float posX = Random::Stream("hud").Float(-250.f, 250.f);
  const float posY = rt ? rt->GetAnchoredPosition().y : 0.f;
  if (rt) {
    JumpAnchored(rt, {posX, posY}, float(Random::Stream("hud").Int(180, 329)), 0.4f)
        .OnComplete([rt, posX, posY]() mutable {
          posX *= 1.5f;
          JumpAnchored(rt, {posX, posY}, float(Random::Stream("hud").Int(60, 99)), 0.3f)
              .OnComplete([rt, posX, posY]() mutable {
                posX *= 1.25f;
                JumpAnchored(rt, {posX, posY}, float(Random::Stream("hud").Int(20, 39)), 0.2f);
              });
        });
  }
  co_await Seconds(1.1);
  const glm::vec3 target =
      targetCoinUI ? targetCoinUI->transform().position() : coin->transform().position();
  auto life = coin->life();
  tw::Move(coin->transform(), target, Random::Stream("hud").Float(0.3f, 0.49f))
      .OnComplete([this, coin, life] {
        if (!life.expired()) CoinLanded(coin);
      });
}

void UIManager::CoinLanded(Object* coin) {
  MainCoinScaleTween();
  const int landedBefore = payout_.Land();
  if (AudioManager* audio = Find<AudioManager>()) audio->OnCoinLandSound(landedBefore);
  totalCoinCnt = keys::AddCapped(totalCoinCnt, 1);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
  coin->SetActive(false);
  coin->transform().SetLocalPosition(glm::vec3(0));
}

void UIManager::MainCoinScaleTween() {
  if (!targetCoinUI) return;
  if (coinTw.active()) {
    coinTw.Kill();
    targetCoinUI->transform().SetLocalScale(glm::vec3(1));
  }
  coinTw = tw::Scale(targetCoinUI->transform(), 1.3f, 0.1f)
               .SetEase(Ease::Linear)
               .SetLoops(2, LoopType::Yoyo)
               .OnComplete([this] { coinTw = TweenRef(); });
}

Routine UIManager::CoinLineEffect() {
  Image* line = actionCoinLineEffect;
  auto flash = [line](int loops) {
    if (!line) return;
    auto life = line->life();
    auto t = tw::To([line] { return line->GetColor(); }, [line](Color c) { line->SetColor(c); },
                    kLineFlash, 0.1f, life, line)
                 .SetEase(Ease::Linear);
    if (loops > 1) t.SetLoops(loops, LoopType::Yoyo);
  };
  co_await Seconds(0.4);
  flash(2);
  co_await Seconds(0.3);
  flash(2);
  co_await Seconds(0.2);
  flash(1);
  co_await Seconds(1.6);
  // Every flight has landed by now (at most 1.59 s after it began).
  totalCoinCnt = keys::AddCapped(totalCoinCnt, payout_.Settle());
  PlayerPrefs::SetInt(keys::kCoinCount, totalCoinCnt);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
  Need<GameEventManager>().OnNextStage();
}

void UIManager::BuySkin(int cost) {
  totalCoinCnt = keys::AddCapped(totalCoinCnt, -cost);
  PlayerPrefs::SetInt(keys::kCoinCount, totalCoinCnt);
  PlayerPrefs::Save();
  if (storeCoin) storeCoin->text = std::to_string(totalCoinCnt);
  if (coinCountText) coinCountText->text = std::to_string(totalCoinCnt);
}

// The rewarded bonus: the buttons around the video, and the reward's payout.

void UIManager::OffRVBtn() {
  Show(rvGetBtn, false);
  Show(nextBtn, false);
}

void UIManager::CancleRV() {
  Show(nextBtn, true);
  if (nextBtn) tw::Scale(nextBtn->transform(), 1.f, 0.5f).SetEase(Ease::OutSine);
}

void UIManager::OnRVBtn() {
  // The next button comes back 3 s after the video was asked for; a reward
  // that arrives once that payout has begun, or once the next stage is on,
  // must not pay the stage again or skip a level.
  if (!isClear || IsRoutineRunning("CoinLineEffect")) {
    spdlog::info("bonus reward after the stage's payout began: nothing more is paid");
    return;
  }
  Show(nextBtn, false);
  Show(rvGetBtn, false);
  RVManager* rv = Find<RVManager>();
  const int mul = rv ? rv->GetCoinMulValue() : 1;
  CoinGetAction(coinCnt * mul);
  StartRoutine("CoinLineEffect", CoinLineEffect());
  if (rv) rv->ResetRV();
}

MD_REGISTER(UIManager) {
  t.Needs("GameEventManager");
  t.Field("blackBG", &UIManager::blackBG);
  t.Field("settingBtn", &UIManager::settingBtn);
  t.Field("reStartBtn", &UIManager::reStartBtn);
  t.Field("settingPanel", &UIManager::settingPanel);
  t.Field("settingBtns", &UIManager::settingBtns);
  t.Field("stateImage", &UIManager::stateImage);
  t.Field("coinUI", &UIManager::coinUI);
  t.Field("endingSet", &UIManager::endingSet);
  t.Field("stageText", &UIManager::stageText);
  t.Field("scoreText", &UIManager::scoreText);
  t.Field("bestscoreText", &UIManager::bestscoreText);
  t.Field("nextBtn", &UIManager::nextBtn);
  t.Field("retryBtn", &UIManager::retryBtn);
  t.Field("countFill", &UIManager::countFill);
  t.Field("countFillBG", &UIManager::countFillBG);
  t.Field("countFillText", &UIManager::countFillText);
  t.Field("effectCoin", &UIManager::effectCoin);
  t.Field("effectCoinText", &UIManager::effectCoinText);
  t.Field("rvPanelSet", &UIManager::rvPanelSet);
  t.Field("rvGetBtn", &UIManager::rvGetBtn);
  t.Field("actionCoinSet", &UIManager::actionCoinSet);
  t.Field("actionCoinLineEffect", &UIManager::actionCoinLineEffect);
  t.Field("storeSet", &UIManager::storeSet);
  t.Field("storeBtn", &UIManager::storeBtn);
  t.Field("storeCoin", &UIManager::storeCoin);
  t.Field("cpUI", &UIManager::cpUI);
  t.Field("testStageText", &UIManager::testStageText);
  t.Field("nextWait", &UIManager::nextWait);
  t.Field("effectCoinSet", &UIManager::effectCoinSet);
  t.Field("clearCoinText", &UIManager::clearCoinText);
  t.Field("stageTextPlayY", &UIManager::stageTextPlayY);
  t.Field("stageTextPlayScale", &UIManager::stageTextPlayScale).Range(0.1, 2);
  t.Op("OnOffSettingPanel", &UIManager::OnOffSettingPanel);
  t.Op("OnOffAudioBtn", &UIManager::OnOffAudioBtn);
  t.Op("OnOffHapticBtn", &UIManager::OnOffHapticBtn);
  t.Op("OnOffMusicBtn", &UIManager::OnOffMusicBtn);
  t.Op("OnOffMotionBtn", &UIManager::OnOffMotionBtn);
  t.Op("OnOffShapesBtn", &UIManager::OnOffShapesBtn);
  t.Op("OnStoreBtn", &UIManager::OnStoreBtn);
  t.Op("OffStoreBtn", &UIManager::OffStoreBtn);
  t.Op("ReLoadSceneBtn", &UIManager::ReLoadSceneBtn);
  t.Op("OnRetryBtn", &UIManager::OnRetryBtn);
  t.Op("OnNextBtn", &UIManager::OnNextBtn);
  t.Op("NextDelay", &UIManager::NextDelay);
  t.Op("StopNextDelay", &UIManager::StopNextDelay);
  t.Op("EndAction", &UIManager::EndAction);
  t.Op("ResetUI", &UIManager::ResetUI);
  t.Op("OffRVBtn", &UIManager::OffRVBtn);
  t.Op("CancleRV", &UIManager::CancleRV);
  t.Op("OnRVBtn", &UIManager::OnRVBtn);
}

}  // namespace md
