#pragma once
// The heads-up display: the live ball count (whose reaching zero fails the
// stage), the goal fill count, the stage label, the start-screen buttons and
// the stage-end screens.
#include <string>

#include "engine/core/component.h"

namespace md {

class Text;
class Image;

class UIManager : public Component {
 public:
  static UIManager* instance;

  // Scene references.
  Object* blackBG = nullptr;
  Object* settingBtn = nullptr;
  Object* coinUI = nullptr;
  Object* endingSet = nullptr;
  Object* nextBtn = nullptr;
  Object* retryBtn = nullptr;
  Object* storeBtn = nullptr;
  Object* rvGetBtn = nullptr;
  Object* cpUI = nullptr;
  Text* stageText = nullptr;
  Image* countFill = nullptr;
  Image* countFillBG = nullptr;
  Text* countFillText = nullptr;
  Text* coinCountText = nullptr;

  // Own state.
  float nextWait = 1.5f;
  int count = 0;      // live ball count: balls in play plus balls owed
  int fillCnt = 0;    // goal fill count: the stage score
  int targetCnt = 150;
  int coinCnt = 0;
  int totalCoinCnt = 0;
  int coinAddCheckValue = 400;
  int addCnt = 1;
  int overCnt = 300;
  int addValue = 1;
  float fillValue = 0;
  bool isAudio = true;
  bool isHaptic = true;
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

  // Start screen.
  void OffStartUI();
  void NewSkinNoti(bool isOnOff);

  // Stage end.
  void OnRetryBtn();
  void OnClearUI();
  void EndAction();
  void ResetUI();

  // Rewarded bonus: the buttons around the video, and the reward's payout.
  void OffRVBtn();
  void CancleRV();
  void OnRVBtn();

  // Store and coins, as the store and the bonus call them.
  Object* storeSet = nullptr;
  Text* storeCoin = nullptr;
  void OnStoreBtn();
  void OffStoreBtn();
  int GetCoinCnt() const { return totalCoinCnt; }
  void BuySkin(int cost);
  void StopNextDelay();
  void CoinGetAction(int coinCnt);
  Routine CoinLineEffect();

 private:
  Routine RetryBtnDelay();
  void SetStageText();
  void SetFillText();
};

}  // namespace md
