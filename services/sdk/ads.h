#pragma once
// The ad mediation SDK as the game sees it: initialise, per-format load /
// ready / show, the banner, and the SDK's events. Every event is raised on the
// main thread. The local stand-in (local_ads.h) serves desktop builds; a phone
// build puts the real SDK behind the same interface with SetAds.
#include <memory>
#include <string>

#include "engine/core/event.h"

namespace md::sdk {

enum class AdFormat { kBanner, kInterstitial, kRewarded };
const char* AdFormatName(AdFormat f);  // "BANNER", "INTER", "REWARDED"

struct AdInfo {
  std::string adUnitIdentifier;
  std::string format;       // AdFormatName
  std::string networkName;  // the network that filled the ad
  double revenue = 0;       // US dollars
};
struct AdError {
  int code = 0;
  std::string message;
};
struct AdReward {
  std::string label;
  int amount = 0;
};

using AdEvent = BroadcastEvent<const std::string&, const AdInfo&>;
using AdErrorEvent = BroadcastEvent<const std::string&, const AdError&>;
using AdDisplayErrorEvent = BroadcastEvent<const std::string&, const AdError&, const AdInfo&>;
using AdRewardEvent = BroadcastEvent<const std::string&, const AdReward&, const AdInfo&>;

struct FullscreenAdEvents {
  AdEvent OnAdLoadedEvent;
  AdErrorEvent OnAdLoadFailedEvent;
  AdDisplayErrorEvent OnAdDisplayFailedEvent;
  AdEvent OnAdDisplayedEvent;
  AdEvent OnAdHiddenEvent;
  AdEvent OnAdClickedEvent;
  AdEvent OnAdRevenuePaidEvent;
};
struct RewardedAdEvents : FullscreenAdEvents {
  AdRewardEvent OnAdReceivedRewardEvent;
};
struct BannerAdEvents {
  AdEvent OnAdLoadedEvent;
  AdErrorEvent OnAdLoadFailedEvent;
  AdEvent OnAdClickedEvent;
  AdEvent OnAdRevenuePaidEvent;
};

enum class BannerPosition { kBottomCenter, kTopCenter };

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  // The SDK's short product name, as the warnings use it.
  virtual const char* ShortName() const = 0;

  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual void InitializeSdk() = 0;
  virtual bool IsInitialized() const = 0;

  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void ShowInterstitial(const std::string& adUnitId) = 0;

  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;

  BroadcastEvent<> OnSdkInitializedEvent;
  FullscreenAdEvents Interstitial;
  RewardedAdEvents Rewarded;
  BannerAdEvents Banner;
};

// The SDK in use: the local stand-in made from config/ads.json on first use,
// or the one given to SetAds (nullptr: a fresh stand-in on next use).
AdsSdk& Ads();
void SetAds(std::unique_ptr<AdsSdk> sdk);

}  // namespace md::sdk
