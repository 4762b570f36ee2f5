/*
 * Each handler passes one tap to a manager singleton, so that an ad or a stage event can be set
 * off by hand. The singleton is looked up at every tap and not kept: a handler works as soon as
 * its manager exists, and logs a warning while it does not. The block at the end registers the
 * handlers by name.
 */
#include "services/boot/ad_test_script.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "services/ads/ads_manager.h"
#include "services/ads/time_interstitial_shower.h"
#include "services/analytics/events_manager.h"

namespace md {

namespace {
// Returns void so that a handler can report and leave in a single return statement.
void Missing(const char* manager, const char* op) {
  spdlog::warn("AdTestScript.{}: no {} in the scene", op, manager);
}
}  // namespace

void AdTestScript::Awake() {
  if (Settings().devPanel) {
    spdlog::info("ad test panel shown (--dev-panel)");
    return;
  }
  // Takes the whole object, not just this component.
  Destroy(gameObject());
}

void AdTestScript::OnClickIS() {
  if (!TimeInterstitialShower::instance) return Missing("TimeInterstitialShower", "OnClickIS");
  TimeInterstitialShower::instance->CheckTimeAndShowInterstitial("IS");
}

void AdTestScript::OnClickRV() {
  if (!AdsManager::instance) return Missing("AdsManager", "OnClickRV");
  AdsManager::instance->ShowRewardedVideo(nullptr, "RV");
}

void AdTestScript::OnClickBanner() {
  if (!AdsManager::instance) return Missing("AdsManager", "OnClickBanner");
  AdsManager::instance->ShowBanner();
}

void AdTestScript::TryStage(int stageNum) {
  if (!EventsManager::instance) return Missing("EventsManager", "TryStage");
  EventsManager::instance->TryStage(stageNum);
}

void AdTestScript::ClearStage(int stageNum) {
  if (!EventsManager::instance) return Missing("EventsManager", "ClearStage");
  EventsManager::instance->ClearStage(stageNum);
}

MD_REGISTER(AdTestScript) {
  t.Op("OnClickIS", &AdTestScript::OnClickIS);
  t.Op("OnClickRV", &AdTestScript::OnClickRV);
  t.Op("OnClickBanner", &AdTestScript::OnClickBanner);
  t.Op("TryStage", &AdTestScript::TryStage);
  t.Op("ClearStage", &AdTestScript::ClearStage);
}

}  // namespace md
