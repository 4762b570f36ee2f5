#pragma once
// The heads-up display and the owner of the stage end: the live ball count
// (whose reaching zero fails the stage), the goal fill count with its bar and
// text, the stage label, the start-screen buttons, the settings panel with the
// sound, music, vibration, reduce-motion and shapes switches, the store
// button, the retry button after a failure, and after a clear the clear
// screen, the ranking, the bonus and next buttons and the coin payout that
// leads to the next stage. It also holds the coin counters: the coins earned
// while the goal fills (shown in play, and on the clear screen as what the
// stage earned), the balance, and the flying coins of the payout.
//
// What these decide stands apart from the scene: the goal counter's
// arithmetic in goal_fill.h, the payout's split and its coins in flight in
// coin_payout.h, the switches' stored states and looks in
// settings_switches.h, and the stage's rules in game/stage/stage_rules.h.
//
// The stage label stands below the start screen's buttons and moves up into
// their row, smaller, when play begins; the goal counter bumps at each
// arrival.
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/tween/tween.h"
#include "game/course/over_count_rules.h"
#include "game/hud/coin_payout.h"
#include "game/stage/stage_rules.h"

namespace md {

class Text;
class Image;
struct Sprite;

class UIManager : public Component {
 public:
  static UIManager* instance;

  // Scene references (targetCoinUI, coinCountText, effectCoinParent and
  // effectCoinTextParent are found at start).
  Object* blackBG = nullptr;
  Object* settingBtn = nullptr;
  Object* reStartBtn = nullptr;  // declared; nothing uses it
  Object* settingPanel = nullptr;
  // [0] sound, [1] vibration, [2] music, [3] reduce motion, [4] shapes
  std::vector<Object*> settingBtns = std::vector<Object*>(2, nullptr);
  std::vector<Sprite*> stateImage = std::vector<Sprite*>(2, nullptr);  // [0] on, [1] off
  Object* coinUI = nullptr;  // child 0 the coin icon, child 1 the balance text
  Text* coinCountText = nullptr;
  Object* endingSet = nullptr;
  Text* stageText = nullptr;
  Text* scoreText = nullptr;      // declared; nothing uses it
  Text* bestscoreText = nullptr;  // declared; nothing uses it
  Object* nextBtn = nullptr;
  Object* retryBtn = nullptr;
  Image* countFill = nullptr;
  Image* countFillBG = nullptr;
  Text* countFillText = nullptr;
  Object* effectCoin = nullptr;
  Object* effectCoinParent = nullptr;
  Text* effectCoinText = nullptr;
  Object* effectCoinTextParent = nullptr;
  Object* rvPanelSet = nullptr;  // declared; nothing uses it
  Object* rvGetBtn = nullptr;
  std::vector<Object*> actionCoinSet;
  Image* actionCoinLineEffect = nullptr;
  Object* storeSet = nullptr;
  Object* storeBtn = nullptr;  // children 0 and 1 form the new-skin badge
  Text* storeCoin = nullptr;
  Object* cpUI = nullptr;
  Object* targetCoinUI = nullptr;
  Text* testStageText = nullptr;    // declared; nothing uses it
  Object* effectCoinSet = nullptr;  // the in-play coin counter, shown in play only
  Text* clearCoinText = nullptr;    // the clear screen's "+N": what the stage earned
  float stageTextPlayY = -100.f;    // the label's place in play (anchored y) and its scale
  float stageTextPlayScale = 0.66f;

  // Own state.
  float nextWait = 1.5f;  // delay before the next button shows
  TweenRef coinTw;
  std::array<TweenRef, 2> effectCoinTw;
  int count = 0;         // live ball count: balls in play plus balls owed
  int fillCnt = 0;       // goal fill count: the stage score
  int coinCnt = 0;       // coins earned in this stage
  int totalCoinCnt = 0;  // the coin balance as shown
  int coinAddCheckValue = stage_rules::kFirstHundredMark;
  int addCnt = 1;
  int overCnt = over_count_rules::kOverStartCount;
  int addValue = 1;
  bool isAudio = true;
  bool isHaptic = true;
  bool isMusic = true;
  bool isReduceMotion = false;
  bool isShapes = false;
  bool isClear = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Ball counter.
  void SetBallCount(int cnt);
  void SetNewBallCount(int _count) { count = _count; }
  int GetBallCount() const { return count; }
  void SetOverStartCnt(int _overCnt) { overCnt = _overCnt; }
  void SetAddValue(int _addValue) { addValue = _addValue; }

  // Goal fill.
  void GoalUIOn();
  void AddFillCount();

  // Start screen and settings.
  void OffStartUI();
  void OnOffSettingPanel();
  void OnOffAudioBtn();
  void OnOffHapticBtn();
  void OnOffMusicBtn();
  void OnOffMotionBtn();
  void OnOffShapesBtn();
  void OnStoreBtn();
  void OffStoreBtn();
  void NewSkinNoti(bool isOnOff);
  void ReLoadSceneBtn();

  // Stage end.
  void OnRetryBtn();
  void OnClearUI();
  void NextDelay();
  void StopNextDelay();
  void OnNextBtn();
  void EndAction();
  void ResetUI();

  // Coins.
  void CoinGetAction(int coinCnt);
  int GetCoinCnt() const { return totalCoinCnt; }
  void BuySkin(int cost);

  // Rewarded bonus: the buttons around the video, and the reward's payout.
  void OffRVBtn();
  void CancleRV();
  void OnRVBtn();

 private:
  void FirstSetUI();
  void SetStageText();
  void SetFillText();
  void SetSwitch(int index, bool on);
  template <class M>
  void Toggle(bool& state, int index, M* manager, void (M::*on)(), void (M::*off)());
  void PlaceStageText(bool inPlay);
  void BumpFillText();
  void CoinMarkCheck();
  void OnCoinEffect();
  void MainCoinScaleTween();
  void CoinLanded(Object* coin);
  Routine RetryBtnDelay();
  Routine NextBtnDelay();
  Routine CoinAction(Object* coin);
  Routine CoinLineEffect();

  CoinPayout payout_;
  glm::vec2 stageTextHome_{0, 0};
  bool stageTextHomeKnown_ = false;
  TweenRef stageTextTw_, stageTextScaleTw_, fillBumpTw_;
};

}  // namespace md
