#include "game/stage/stage_manager.h"

#include <spdlog/spdlog.h>

#include <limits>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "game/hud/store_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/goal_set.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_list_controller.h"
#include "game/stage/stage_report.h"
#include "services/analytics/events_manager.h"

namespace md {

StageManager* StageManager::instance = nullptr;

namespace {

// The stored level; a negative one can only come from a damaged save and
// would index the tables out of range, so it restarts at level 0; one above
// the highest level is held there.
int ReadStageLevel() {
  int level = PlayerPrefs::GetInt(keys::kBallStageLevel, 0);
  if (level < 0) {
    spdlog::warn("preferences: \"{}\" holds {}; starting again at stage level 0",
                 keys::kBallStageLevel, level);
    PlayerPrefs::SetInt(keys::kBallStageLevel, 0);
    level = 0;
  } else if (level > StageManager::kMaxStageLevel) {
    spdlog::warn("preferences: \"{}\" holds {}; playing the highest stage level, {}",
                 keys::kBallStageLevel, level, StageManager::kMaxStageLevel);
    PlayerPrefs::SetInt(keys::kBallStageLevel, StageManager::kMaxStageLevel);
    level = StageManager::kMaxStageLevel;
  }
  return level;
}
}  // namespace

void StageManager::Awake() {
  // The command line's --level is the test switch.
  if (PlayOptions::Current().level >= 0) {
    isTest = true;
    testStageNum = PlayOptions::Current().level;
  }
  if (isTest) PlayerPrefs::SetInt(keys::kBallStageLevel, testStageNum);
  if (!instance) instance = this;
  stageLevel = ReadStageLevel();
  SetGauge("level", [] {
    const StageManager* stage = Find<StageManager>();
    return stage ? double(stage->GetStageLevel()) : 0.0;
  });
}

void StageManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StageManager::Start() {
  if (PlayerPrefs::GetInt(keys::kClearZero, 0) == 0) {
    PlayerPrefs::SetInt(keys::kClearZero, keys::kClearZeroValue);
    PlayerPrefs::Save();
    if (EventsManager* events = Find<EventsManager>()) events->ClearStage(0);
  }
  Need<GameEventManager>().resetStage.AddListener(this, &StageManager::StageSetting);
  StageSetting();
}

void StageManager::StageSetting() {
  // The stage's physics meets its steps at the same times from its start,
  // however long the last stage's end (an ad, a wait on the clear screen)
  // took: one seed and one player's input make one stage.
  Time::RestartFixedSteps();
  stageLevel = ReadStageLevel();
  int count;
  if (stageLevel >= 20) {
    count = Random::Stream("course").Int(3, 6);
  } else {
    count = fixStageLength[size_t(stageLevel)];
  }
  if (EventsManager* events = Find<EventsManager>()) events->TryStage(stageLevel + 1);
  BGSetting(count);
  StageReport::Get().StageStarted();
}

void StageManager::BGSetting(int _length) {
  for (int i = 0; i < int(stageList.size()); ++i) {
    StageListController* slot = stageList[size_t(i)];
    if (!slot) continue;
    if (i < _length) {
      slot->StageSetting(i);
      slot->gameObject()->SetActive(true);
      if (i == _length - 1) StartRoutine("LastCamDelay", LastCamDelay(slot));
    } else {
      slot->gameObject()->SetActive(false);
    }
  }
  if (goal) goal->SetGoalPosition(_length - 3);
}

Routine StageManager::LastCamDelay(StageListController* stage) {
  co_await Seconds(wait);
  stage->LastBrick();
}

void StageManager::UpStageLevel() {
  if (stageLevel < StageManager::kMaxStageLevel) ++stageLevel;
  PlayerPrefs::SetInt(keys::kBallStageLevel, stageLevel);
  if (stageLevel == 3) {
    if (StoreManager* store = Find<StoreManager>()) store->NewSkinRedDot(true);
    if (UIManager* ui = Find<UIManager>()) ui->NewSkinNoti(true);
  }
}

void StageManager::KeepClear() {
  const int next = stageLevel < kMaxStageLevel ? stageLevel + 1 : stageLevel;
  PlayerPrefs::SetInt(keys::kBallStageLevel, next);
  if (next == 3) PlayerPrefs::SetInt(keys::SkinKey(1), 1);  // as UpStageLevel gives it
  PlayerPrefs::Save();
}

void StageManager::OffOtherStageList() {
  for (StageListController* slot : stageList) {
    if (slot) slot->OffOtherStage();
  }
}

MD_REGISTER(StageManager) {
  t.Needs("GameEventManager");
  t.Field("stageList", &StageManager::stageList);
  t.Field("goal", &StageManager::goal);
  t.Field("isTest", &StageManager::isTest);
  t.Field("testStageNum", &StageManager::testStageNum).Range(0, StageManager::kMaxStageLevel);
  t.Field("wait", &StageManager::wait);
  // Levels below 20 read their segment count here; a count picks one of the
  // goal's four heights and at most six segment slots.
  t.Field("fixStageLength", &StageManager::fixStageLength).Range(3, 6).MinCount(20);
  t.Op("StageSetting", &StageManager::StageSetting);
  t.Op("OffOtherStageList", &StageManager::OffOtherStageList);
}

}  // namespace md
