/*
 * Runs the ad and analytics calls by hand from the panel's buttons. Each handler looks its manager
 * up at the click, so the panel keeps no pointer that a scene change could leave stale. When the
 * manager is absent, the click ends in a warning.
 */
#include "services/boot/ad_test_script.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "services/ads/ads_manager.h"
#include "services/ads/time_interstitial_shower.h"
#include "services/analytics/events_manager.h"

namespace md {

namespace {
// Returns void so that a handler can report and leave in one return statement.
void Missing(const char* manager, const char* op) {
  spdlog::warn("AdTestScript.{}: no {} in the scene", op, manager);
}
}  // namespace

void AdTestScript::Awake() {
  if (Settings().devPanel) {
    spdlog::info("ad test panel shown (--dev-panel)");
    return;
  }
  // Removes the whole object, buttons included, not just this component.
  Destroy(gameObject());
}

void AdTestScript::OnClickIS() {
  TimeInterstitialShower* m = Find<TimeInterstitialShower>();
  if (!m) return Missing("TimeInterstitialShower", "OnClickIS");
  // The pacing still applies here, and the result is dropped: a click within the interval asks for
  // no ad.
  m->CheckTimeAndShowInterstitial("IS");
}

void AdTestScript::OnClickRV() {
  AdsManager* m = Find<AdsManager>();
  if (!m) return Missing("AdsManager", "OnClickRV");
  m->ShowRewardedVideo(nullptr, "RV");
}

void AdTestScript::OnClickBanner() {
  AdsManager* m = Find<AdsManager>();
  if (!m) return Missing("AdsManager", "OnClickBanner");
  m->ShowBanner();
}

void AdTestScript::TryStage(int stageNum) {
  EventsManager* m = Find<EventsManager>();
  if (!m) return Missing("EventsManager", "TryStage");
  m->TryStage(stageNum);
}

void AdTestScript::ClearStage(int stageNum) {
  EventsManager* m = Find<EventsManager>();
  if (!m) return Missing("EventsManager", "ClearStage");
  m->ClearStage(stageNum);
}

MD_REGISTER(AdTestScript) {
  t.Op("OnClickIS", &AdTestScript::OnClickIS);
  t.Op("OnClickRV", &AdTestScript::OnClickRV);
  t.Op("OnClickBanner", &AdTestScript::OnClickBanner);
  t.Op("TryStage", &AdTestScript::TryStage);
  t.Op("ClearStage", &AdTestScript::ClearStage);
}

}  // namespace md
