/*
 * Lets an interstitial through once more than `interval` seconds of real time have passed since
 * the clock was last restarted. Awake settles the instance and the interval, Start begins the
 * clock and hooks the SDK events that restart it, and the check asks AdsManager for the ad. The
 * check does not restart the clock itself: the ResetTime overloads do, through lastShown.
 */
#include "services/ads/time_interstitial_shower.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/platform/config.h"
#include "services/ads/ads_manager.h"

namespace md {

void TimeInterstitialShower::Awake() {
  if (instance && instance != this) {
    Destroy(this);
    return;
  }
  instance = this;
  // A value of 0 or more set by the scene stands, and the settings file is then not read.
  if (interval < 0) {
    // The pacing is the publisher's setting: config/ads.json.
    const platform::SettingsFile f = platform::SettingsFile::Load("ads");
    if (!f.ok()) spdlog::warn("settings: {}", f.error());
    const nlohmann::json& j = f.json();
    if (!j.contains(kIntervalKey)) {
      spdlog::warn("settings: {} sets no \"{}\"; interstitials are not paced", f.label(),
                   kIntervalKey);
      interval = 0;
    } else {
      // A value that is not a number of seconds in range is a mistake, and
      // the usual pacing stands: 0 would show an interstitial at every chance.
      interval = float(f.NumberInRange(kIntervalKey, kDefaultInterval, 0, kMaxInterval));
    }
  }
}

void TimeInterstitialShower::OnDestroy() {
  // A duplicate destroyed in Awake must not clear the pointer to the first one.
  if (instance == this) instance = nullptr;
}

void TimeInterstitialShower::Start() {
  // The first interstitial waits too: with an interval of 30, a check 12 seconds from here is
  // refused.
  lastShown = Time::realTime();
  sdk_ = &sdk::Ads();
  using Hidden = void (TimeInterstitialShower::*)(const std::string&, const sdk::AdInfo&);
  using Rewarded = void (TimeInterstitialShower::*)(const std::string&, const sdk::AdReward&,
                                                    const sdk::AdInfo&);
  // The casts pick one ResetTime overload each. The clock restarts when an interstitial closes, so
  // its time on screen does not count, and when a reward is paid, so a video that pays none leaves
  // the clock alone.
  sdk_->Interstitial.OnAdHiddenEvent.AddListener(
      this, static_cast<Hidden>(&TimeInterstitialShower::ResetTime));
  sdk_->Rewarded.OnAdReceivedRewardEvent.AddListener(
      this, static_cast<Rewarded>(&TimeInterstitialShower::ResetTime));
}

bool TimeInterstitialShower::CheckTimeAndShowInterstitial(const std::string& placement) {
  const double elapsed = Time::realTime() - lastShown;
  // The comparison is strict: at an interval of 30, exactly 30 seconds is refused and 30.1 passes.
  if (!(double(interval) < elapsed)) return false;
  if (AdsManager* ads = Find<AdsManager>()) ads->ShowInterstitial(placement);
  spdlog::info("====Interval  {:.7g}", Time::realTime() - lastShown);
  return true;
}

void TimeInterstitialShower::ResetTime() {
  lastShown = Time::realTime();
}
void TimeInterstitialShower::ResetTime(const std::string&, const sdk::AdInfo&) {
  ResetTime();
}
void TimeInterstitialShower::ResetTime(const std::string&, const sdk::AdReward&,
                                       const sdk::AdInfo&) {
  ResetTime();
}

MD_REGISTER(TimeInterstitialShower) {
  t.Field("interval", &TimeInterstitialShower::interval);
  t.Op("CheckTimeAndShowInterstitial",
       &TimeInterstitialShower::CheckTimeAndShowInterstitialBinding);
  t.Op("SetInterval", &TimeInterstitialShower::SetInterval);
  t.Op("ResetTime",
       static_cast<void (TimeInterstitialShower::*)()>(&TimeInterstitialShower::ResetTime));
}

}  // namespace md
