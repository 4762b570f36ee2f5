#pragma once
// The gateway to the analytics SDK: waits for its dependency check, then
// identifies the player by the custom user id, logs the app-open event and
// subscribes to the ad revenue events. Stage starts ("Try") and clears
// ("Clear") carry the stage and the retention day.
//
// Events raised before the SDK reports ready (the first "Try" of a run, the
// first-launch "Clear") are kept in order and logged once it is ready; they
// are dropped only when the check fails, as every event of that run is.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "services/analytics/retention.h"
#include "services/sdk/ads.h"
#include "services/sdk/analytics.h"

namespace md {

class EventsManager : public Component {
 public:
  static inline EventsManager* instance = nullptr;

  // Placements of the ads shown last, written by AdsManager.
  std::string rewardedPlacement = "RV";
  std::string interstitialPlacement = "IS";
  std::unique_ptr<Vastel::Retention> retentionTracker;

  void Awake() override;
  void OnDestroy() override;

  void TryStage(int stageNum);
  void ClearStage(int stageNum);
  void LogCustomEvent(const std::string& eventName,
                      const std::vector<std::pair<std::string, std::string>>& parameters);
  int retention();

  bool isReady() const { return ready_; }
  size_t pendingEvents() const { return pending_.size(); }

 private:
  struct Pending {
    std::string name;
    std::vector<sdk::AnalyticsParameter> parameters;
  };

  void Initialize();
  void OnInitialized();
  void LogEvent(std::string name, std::vector<sdk::AnalyticsParameter> parameters);
  void TrackInterstitialAdRevenue(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void TrackRewardedAdRevenue(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void TrackBannerAdRevenue(const std::string& adUnitId, const sdk::AdInfo& adInfo);

  bool ready_ = true;
  bool failed_ = false;
  std::vector<Pending> pending_;
  sdk::AnalyticsSdk* _app = nullptr;
};

}  // namespace md
