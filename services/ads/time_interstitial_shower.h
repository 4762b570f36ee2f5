#pragma once
// Paces interstitials: at most one per `interval` of real time, counted from
// the end of the last interstitial or the last rewarded video that paid its
// reward.
#include <string>

#include "engine/core/component.h"
#include "services/sdk/ads.h"

namespace md {

class TimeInterstitialShower : public Component {
 public:
  static inline TimeInterstitialShower* instance = nullptr;

  // Seconds of real time. A scene may set it; left unset (negative), it is
  // read from the ads settings when the component wakes.
  float interval = -1;
  double lastShown = 0;  // real time of the last dismissal or reward

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // True when more than `interval` has passed and a show was requested.
  bool CheckTimeAndShowInterstitial(const std::string& placement);
  void SetInterval(float newInterval) { interval = newInterval; }
  void ResetTime();
  // Binding form of the check (the ad test panel's button).
  void CheckTimeAndShowInterstitialBinding(const std::string& placement) {
    CheckTimeAndShowInterstitial(placement);
  }

 private:
  void ResetTime(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void ResetTime(const std::string& adUnitId, const sdk::AdReward& reward,
                 const sdk::AdInfo& adInfo);
  sdk::AdsSdk* sdk_ = nullptr;

 public:
  static constexpr const char* kIntervalKey = "interstitial_interval_seconds";
  static constexpr double kMaxInterval = 3600;
  // The pacing kept when the setting is not a number from 0 to kMaxInterval.
  static constexpr double kDefaultInterval = 30;
};

}  // namespace md
