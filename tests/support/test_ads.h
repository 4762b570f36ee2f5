// Ads for scene tests: the one "AppLovin" network, every load fills and every
// show displays, at the lengths the test needs.
#pragma once

#include <memory>

#include "services/sdk/local_ads.h"

namespace md::test {

struct TestAdTimes {
  double initSeconds = 0.2;          // SDK start-up
  double loadSeconds = 0.2;          // every format's load
  double interstitialSeconds = 5.0;  // a full-screen ad's length
  double rewardedSeconds = 15.0;     // a rewarded video's length
  double interstitialRevenue = 0.012;
};

// Installs the ads and returns them (owned by the SDK layer).
inline sdk::LocalAds* InstallTestAds(const TestAdTimes& t) {
  sdk::LocalAdsConfig cfg;
  cfg.initSeconds = t.initSeconds;
  cfg.networks = {"AppLovin"};
  cfg.interstitial = {1.0, t.loadSeconds, 0.0, t.interstitialSeconds, t.interstitialRevenue};
  cfg.rewarded = {1.0, t.loadSeconds, 0.0, t.rewardedSeconds, 0.03};
  cfg.banner = {1.0, t.loadSeconds, 0.0, 30.0, 0.0006};
  auto local = std::make_unique<sdk::LocalAds>(cfg);
  sdk::LocalAds* ads = local.get();
  sdk::SetAds(std::move(local));
  return ads;
}

}  // namespace md::test
