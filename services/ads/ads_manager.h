#pragma once
// The one wrapper around the ad mediation SDK: starts it with the SDK key, the
// custom user id and consent, sets up the banner, interstitial and rewarded
// formats one after the other, keeps one interstitial and one rewarded ad
// loaded (failed loads retried after 2, 4, 8 ... s of game time), and offers
// the game ready checks and shows. The SDK key comes from config/sdk_keys.json
// ("ads") or $MULTIDROP_ADS_SDK_KEY.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "services/ads/ad_loading_order.h"
#include "services/ads/ad_unit_id.h"
#include "services/sdk/ads.h"

namespace md {

class AdsManager : public Component {
 public:
  static inline AdsManager* instance = nullptr;

  // Scene settings.
  bool showBannerOnLoad = false;
  AdLoadingOrder adLoadingOrder = AdLoadingOrder::Banner_Inter_Reward;
  float delayPerAdType = 3.f;  // seconds of game time, 0..30
  Vastel::AdUnitID* adUnitIDs = nullptr;
  Object* pannelLoading = nullptr;

  // Own state.
  std::function<void()> onRewarded;
  bool isBannerCreated = false;
  int retryAttempt_IS = 0;
  int retryAttempt_RV = 0;

  void Awake() override;
  void OnDestroy() override;

  bool IsInterstitialReady();
  bool IsRewardedReady();
  void ShowInterstitial(const std::string& placement);
  void ShowRewardedVideo(std::function<void()> onRewarded, const std::string& placement);
  void ShowBanner();
  void HideBannder();

  [[deprecated("use LoadInterstitial")]] void LoadInterstitialAtFirst() { LoadInterstitial(); }
  [[deprecated("use LoadRewardedAd")]] void LoadRewardedAdAtFirst() { LoadRewardedAd(); }
  [[deprecated("use InitializeBannerAds")]] void LoadBannerAtFirst() { InitializeBannerAds(); }

  // Called by name by the load retry timer.
  void LoadInterstitial();
  void LoadRewardedAd();
  // The ad test panel's binding: a rewarded video without a reward callback.
  void ShowRewardedVideoWithoutReward(const std::string& placement) {
    ShowRewardedVideo(nullptr, placement);
  }

 private:
  void ValidateAdUnitID();
  void OnSdkInitialized();
  Routine DelayedAdLoad();
  void InitializeInterstitialAds();
  void InitializeRewardedAds();
  void InitializeBannerAds();
  void RunSetUp(AdFormatCode code);
  std::string SdkKey() const;
  void Warn(const char* ending) const;
  const std::string& UnitIS() const;
  const std::string& UnitRV() const;
  const std::string& UnitBN() const;

  void OnInterstitialLoadedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnInterstitialFailedEvent(const std::string& adUnitId, const sdk::AdError& error);
  void InterstitialFailedToDisplayEvent(const std::string& adUnitId, const sdk::AdError& error,
                                        const sdk::AdInfo& adInfo);
  void OnInterstitialDismissedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnRewardedAdLoadedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnRewardedAdFailedEvent(const std::string& adUnitId, const sdk::AdError& error);
  void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const sdk::AdError& error,
                                        const sdk::AdInfo& adInfo);
  void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnRewardedAdClickedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnRewardedAdDismissedEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const sdk::AdReward& reward,
                                       const sdk::AdInfo& adInfo);

  sdk::AdsSdk* sdk_ = nullptr;  // the SDK this manager has subscribed to
  bool delayedAdLoadRunning_ = false;
  bool interstitialHandlers_ = false;
  bool rewardedHandlers_ = false;
  bool pendingInterstitialSetUp_ = false;
  bool pendingRewardedSetUp_ = false;
};

}  // namespace md
