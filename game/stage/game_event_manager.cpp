/*
 * Runs the moves between stages. A clear is only passed on through clearStage; a retry and a move
 * to the next stage both set gravity and raise resetStage, on which the listeners lay the stage
 * out again. The retry then holds a lock for a while, and the next stage raises the level first.
 * Apart from this flow, the ad callbacks stop and restart game time.
 */
#include "game/stage/game_event_manager.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/physics/physics_system.h"
#include "engine/prefs/prefs.h"
#include "game/hud/ui_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"
#include "services/ads/audio_ads_manager.h"
#include "services/ads/time_interstitial_shower.h"
#include "services/analytics/custom_review_manager.h"
#include "services/analytics/events_manager.h"

namespace md {

GameEventManager* GameEventManager::instance = nullptr;

void ReclaimTransientMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);  // glibc keeps freed pages; other allocators return them themselves
#endif
}

void GameEventManager::Awake() {
  if (!instance) instance = this;
  sdk::Ads().Interstitial.OnAdDisplayedEvent.AddListener(
      this, &GameEventManager::OnInterstitialDisplayed);
  sdk::Ads().Interstitial.OnAdHiddenEvent.AddListener(this,
                                                      &GameEventManager::OnIntersitialDismissed);
}

void GameEventManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void GameEventManager::OnClearStage() {
  clearStage.Invoke();
}

void GameEventManager::OnFailStage(Object* _btn) {
  if (isReset) return;  // a retry is already under way
  if (_btn) _btn->SetActive(false);
  isReset = true;
  // The stage resets whether or not an ad is shown.
  if (TimeInterstitialShower* shower = Find<TimeInterstitialShower>())
    shower->CheckTimeAndShowInterstitial("IS");
  StartRoutine("FailDelay", FailDelay());
}

Routine GameEventManager::FailDelay() {
  Physics::SetGravity(glm::vec3(0, kStageGravity, 0));
  resetStage.Invoke();
  ReclaimTransientMemory();
  // isReset stays true through this wait, 2 seconds by default, so another OnFailStage in that
  // time returns at once.
  co_await Seconds(wait);
  isReset = false;
}

void GameEventManager::OnNextStage() {
  StageManager* stage = Find<StageManager>();
  EventsManager* events = Find<EventsManager>();
  // Sent before the level goes up, so it carries the number TryStage was given at the stage's
  // start: at level 4 both send 5.
  if (events && stage) events->ClearStage(stage->GetStageLevel() + 1);
  if (stage) stage->UpStageLevel();
  Physics::SetGravity(glm::vec3(0, kStageGravity, 0));
  Time::SetFixedDeltaTime(kStageStep);
  // Must follow UpStageLevel: StageManager's listener reads the stored level again to lay out the
  // stage.
  resetStage.Invoke();
  ReclaimTransientMemory();
  PlayerPrefs::Save();
  // The level just reached: clearing level 2 gives 3 here. Without a StageManager it is 0, which
  // matches neither case below.
  const int level = stage ? stage->GetStageLevel() : 0;
  if (TutorialManager* tutorial = Find<TutorialManager>(); level == 3 && tutorial)
    tutorial->FirstTutorialOff();
  if (CustomReviewManager* review = Find<CustomReviewManager>(); level == 10 && review)
    review->StoreReview();
}

void GameEventManager::OnInterstitialDisplayed(const std::string&, const sdk::AdInfo&) {
  Time::SetTimeScale(0);
}

void GameEventManager::OnIntersitialDismissed(const std::string&, const sdk::AdInfo&) {
  Time::SetTimeScale(1);
  if (UIManager* ui = Find<UIManager>()) ui->EndAction();
  // The count goes up after this test, so the first and third dismissals ask for an audio ad and
  // the second does not.
  if (isCnt % 2 == 0) {
    if (AudioAdsManager* audioAds = Find<AudioAdsManager>()) {
      audioAds->CustomShowAudioAd();
    } else {
      spdlog::warn("AudioAdsManager Null_Wex");
    }
  }
  ++isCnt;
}

MD_REGISTER(GameEventManager) {
  t.Field("wait", &GameEventManager::wait);
  t.Op("OnClearStage", &GameEventManager::OnClearStage);
  t.Op("OnFailStage", &GameEventManager::OnFailStage);
  t.Op("OnNextStage", &GameEventManager::OnNextStage);
}

}  // namespace md
