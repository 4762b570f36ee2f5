#pragma once
// Keeps the stage level, decides how many segments a stage has, tells each
// segment slot which design to show, puts the goal cup at the foot of the
// column and marks the lowest segment as the last.
#include <array>
#include <limits>
#include <vector>

#include "engine/core/component.h"

namespace md {

class StageListController;
class GoalSet;

class StageManager : public Component {
 public:
  static StageManager* instance;
  // The highest stage level: the level + 1 that the HUD, the analytics and
  // the next stage use must still fit in the 32-bit level.
  static constexpr int kMaxStageLevel = std::numeric_limits<int>::max() - 1;

  std::vector<StageListController*> stageList = std::vector<StageListController*>(6, nullptr);
  GoalSet* goal = nullptr;
  bool isTest = false;
  int testStageNum = 0;
  float wait = 1.f;  // delay before the last segment is marked
  std::vector<int> fixStageLength = {3, 3, 4, 5, 5, 3, 5, 6, 3, 4, 6, 3, 6, 4, 5, 4, 5, 6, 6, 5, 4};
  int stageLevel = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  int GetStageLevel() const { return stageLevel; }
  void StageSetting();
  void UpStageLevel();
  // At the clear: the level to play next is stored and saved at once (with
  // the skin that reaching level 3 gives), so a game closed on the clear
  // screen keeps the stage it cleared; UpStageLevel then only moves on.
  void KeepClear();
  void OffOtherStageList();

 private:
  void BGSetting(int _length);
  Routine LastCamDelay(StageListController* stage);
};

}  // namespace md
