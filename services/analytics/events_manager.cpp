/*
 * Sends stage, custom and ad revenue events through one private LogEvent, which queues, forwards
 * or drops them depending on the dependency check. Awake starts that check, and its callback
 * either stores the SDK pointer and runs OnInitialized or marks the run as failed. OnInitialized
 * sets the user id and logs the app-open event before it empties the queue, so queued events
 * follow both. The retention tracker is made before the check, because stage events read the day
 * even while they are being queued.
 */
#include "services/analytics/events_manager.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "services/access/sunlog.h"

namespace md {

void EventsManager::Awake() {
  if (instance && instance != this) {
    spdlog::warn("Duplicate EventsManager! Please make sure to keep only one object in the game");
    // Removes the whole object, not just this component. Returning before Initialize also keeps a
    // duplicate from adding a second set of revenue listeners, which would log each payment twice.
    Destroy(gameObject());
    return;
  }
  instance = this;
  Initialize();
}

void EventsManager::OnDestroy() {
  // The revenue listeners are tied to this component and lapse with it.
  if (instance == this) instance = nullptr;
}

void EventsManager::Initialize() {
  retentionTracker = std::make_unique<Vastel::Retention>();
  // The flag starts out true in the class, so it is cleared before the check is requested.
  // Clearing it afterwards would undo a callback that had run at once.
  ready_ = false;
  sdk::AnalyticsSdk& analytics = sdk::Analytics();
  std::weak_ptr<void> life = this->life();
  analytics.CheckAndFixDependenciesAsync([this, life, &analytics](sdk::DependencyStatus status) {
    // The check may finish after this component is gone. The weak token shows that without
    // touching this, so the test has to stay ahead of every member access.
    if (life.expired()) return;
    if (status == sdk::DependencyStatus::kAvailable) {
      _app = &analytics;
      OnInitialized();
    } else {
      spdlog::error("Could not resolve all {} dependencies: {}", analytics.ShortName(),
                    sdk::DependencyStatusName(status));
      failed_ = true;
      pending_.clear();  // the whole run goes unlogged
    }
  });
}

void EventsManager::OnInitialized() {
  ready_ = true;
  _app->SetUserId(Vastel::Sunlog::CustomUserID());
  _app->LogEvent(sdk::kEventAppOpen);
  sdk::AdsSdk* ads = &sdk::Ads();
  // Passing this as the owner ties the listener to the component, which the captured pointer
  // relies on.
  ads->Interstitial.OnAdRevenuePaidEvent.AddListener(
      [this](const std::string& u, const sdk::AdInfo& a) { TrackInterstitialAdRevenue(u, a); },
      this);
  ads->Rewarded.OnAdRevenuePaidEvent.AddListener(
      [this](const std::string& u, const sdk::AdInfo& a) { TrackRewardedAdRevenue(u, a); }, this);
  ads->Banner.OnAdRevenuePaidEvent.AddListener(
      [this](const std::string& u, const sdk::AdInfo& a) { TrackBannerAdRevenue(u, a); }, this);
  // What was raised while the check ran, in order.
  std::vector<Pending> pending = std::move(pending_);
  // A moved-from vector is valid but its content is unspecified; clearing it guarantees that
  // pendingEvents reports 0.
  pending_.clear();
  for (auto& p : pending) _app->LogEvent(p.name, p.parameters);
}

void EventsManager::LogEvent(std::string name, std::vector<sdk::AnalyticsParameter> parameters) {
  // Failure is tested first: ready_ stays false after a failed check, so the next branch would
  // otherwise go on filling a queue that nobody empties.
  if (failed_) return;
  if (!ready_ || !_app) {
    pending_.push_back(Pending{std::move(name), std::move(parameters)});
    return;
  }
  _app->LogEvent(name, parameters);
}

int EventsManager::retention() {
  // Once the day is 0 or more it is reused, so a run that passes midnight keeps reporting the same
  // day. A negative day, as after the clock was set back, is worked out again on each call.
  if (retentionTracker->day >= 0) return retentionTracker->day;
  return retentionTracker->Day();
}

void EventsManager::TryStage(int stageNum) {
  const std::string stage = fmt::format("Stage {0}", stageNum);
  const std::string day = fmt::format("Day {0}", retention());
  // Each attempt makes two events: for stage 3 on day 0, "Try" carries "Stage 3" and "Day 0", and
  // the SDK's own level-start event carries just the stage name.
  LogEvent("Try", {{"Stage", stage}, {"Retention", day}});
  LogEvent(sdk::kEventLevelStart, {{sdk::kParameterLevelName, stage}});
}

void EventsManager::ClearStage(int stageNum) {
  const std::string stage = fmt::format("Stage {0}", stageNum);
  const std::string day = fmt::format("Day {0}", retention());
  LogEvent("Clear", {{"Stage", stage}, {"Retention", day}});
  LogEvent(sdk::kEventLevelEnd, {{sdk::kParameterLevelName, stage}});
}

void EventsManager::LogCustomEvent(
    const std::string& eventName,
    const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::vector<sdk::AnalyticsParameter> params;
  for (const auto& [k, v] : parameters) params.push_back({k, v});
  LogEvent(eventName, std::move(params));
}

void EventsManager::TrackInterstitialAdRevenue(const std::string&, const sdk::AdInfo& adInfo) {
  // The placement is read when the payment event arrives, so it is whatever was last written to
  // interstitialPlacement. The revenue is passed on unformatted, not turned into text.
  LogEvent("ad_impression", {{"ad_platform", std::string("MAX")},
                             {"ad_source", adInfo.networkName},
                             {"ad_format", std::string("Interstitial")},
                             {"ad_placement", interstitialPlacement},
                             {"currency", std::string("USD")},
                             {"value", adInfo.revenue}});
}

void EventsManager::TrackRewardedAdRevenue(const std::string&, const sdk::AdInfo& adInfo) {
  LogEvent("ad_impression", {{"ad_platform", std::string("MAX")},
                             {"ad_source", adInfo.networkName},
                             {"ad_format", std::string("Rewarded Video")},
                             {"ad_placement", rewardedPlacement},
                             {"currency", std::string("USD")},
                             {"value", adInfo.revenue}});
}

void EventsManager::TrackBannerAdRevenue(const std::string&, const sdk::AdInfo& adInfo) {
  // Carries no ad_placement, since the class keeps placements only for rewarded ads and
  // interstitials.
  LogEvent("ad_impression", {{"ad_platform", std::string("MAX")},
                             {"ad_source", adInfo.networkName},
                             {"ad_format", std::string("Banner")},
                             {"currency", std::string("USD")},
                             {"value", adInfo.revenue}});
}

MD_REGISTER(EventsManager) {
  t.Op("TryStage", &EventsManager::TryStage);
  t.Op("ClearStage", &EventsManager::ClearStage);
}

}  // namespace md
