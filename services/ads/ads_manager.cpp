/*
 * Brings up the ad SDK and then lets its events drive everything. Awake settles the unit ids,
 * subscribes to the initialized event and starts the SDK; that event launches DelayedAdLoad, which
 * sets up the three formats one by one. The interstitial and rewarded set-ups attach their
 * handlers and request a first ad, after which the handlers keep the cycle going: a failed load
 * books a retry, and a closed or undisplayable ad requests the next. The show methods only present
 * an ad that is already loaded.
 */
#include "services/ads/ads_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/platform/config.h"
#include "services/access/sunlog.h"
#include "services/analytics/events_manager.h"
#include "services/sdk/attribution.h"

namespace md {

namespace {
// The unit getters return references, so their fallback needs an object that outlives the call.
const std::string kEmpty;
}

// The first manager to wake keeps the role. A later one removes itself before it touches the SDK,
// so only one set of subscriptions and one start-up come from here.
void AdsManager::Awake() {
  if (instance && instance != this) {
    Destroy(this);  // the component only
    return;
  }
  instance = this;
  // The value comes from the scene and may be any number: 45 becomes 30 and -1 becomes 0.
  if (delayPerAdType < 0 || delayPerAdType > 30) {
    spdlog::warn("AdsManager: delayPerAdType {} is outside 0..30; clamped", delayPerAdType);
    delayPerAdType = std::clamp(delayPerAdType, 0.f, 30.f);
  }
  ValidateAdUnitID();
  sdk_ = &sdk::Ads();
  // Subscribed before InitializeSdk below, so an event raised during that very call still finds
  // its listener.
  sdk_->OnSdkInitializedEvent.AddListener(this, &AdsManager::OnSdkInitialized);
  // This starts Sunlog if its identifier does not exist yet. Attribution and the ad SDK receive
  // the same id, and both get it before the ad SDK is started.
  const std::string userId = Vastel::Sunlog::CustomUserID();
  sdk::Attribution().SetCustomerUserId(userId);
  sdk_->SetSdkKey(SdkKey());
  sdk_->SetUserId(userId);
  sdk_->SetHasUserConsent(true);
  sdk_->InitializeSdk();
}

// A duplicate destroyed by Awake must not clear the pointer to the manager that stays.
void AdsManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// A settings file that fails to load is logged but does not end the lookup; without any value the
// key is an empty string.
std::string AdsManager::SdkKey() const {
  const platform::SettingsFile keys = platform::SettingsFile::Load("sdk_keys");
  if (!keys.ok()) spdlog::error("settings: {}", keys.error());
  return keys.Text("ads", "MULTIDROP_ADS_SDK_KEY", "");
}

// An asset set in the scene wins, then the single asset already loaded, then the default file.
// With two or more loaded there is no telling which is meant, so adUnitIDs stays null, the getters
// give empty ids and each set-up returns early.
void AdsManager::ValidateAdUnitID() {
  if (adUnitIDs) return;
  const std::vector<Vastel::AdUnitID*> found = Vastel::AdUnitID::Loaded();
  if (found.size() == 1) {
    adUnitIDs = found.front();
  } else if (found.empty()) {
    std::string error;
    adUnitIDs = Vastel::AdUnitID::Load(Vastel::AdUnitID::kDefaultPath, &error);
    if (!adUnitIDs) spdlog::warn("AdsManager: {}; the ads are skipped", error);
  } else {
    spdlog::error("There should only be 1 Ad unit ID object");
  }
}

const std::string& AdsManager::UnitIS() const {
  return adUnitIDs ? adUnitIDs->AOS_IS_AdUnitID : kEmpty;
}
const std::string& AdsManager::UnitRV() const {
  return adUnitIDs ? adUnitIDs->AOS_RV_AdUnitID : kEmpty;
}
const std::string& AdsManager::UnitBN() const {
  return adUnitIDs ? adUnitIDs->AOS_BN_AdUnitID : kEmpty;
}

// The ending is appended directly to the name, so callers begin it with a space.
void AdsManager::Warn(const char* ending) const {
  spdlog::warn("Please initialize {}{}", sdk_ ? sdk_->ShortName() : "the ads SDK", ending);
}

void AdsManager::OnSdkInitialized() {
  sdk_->SetHasUserConsent(true);
  delayedAdLoadRunning_ = true;
  StartRoutine("DelayedAdLoad", DelayedAdLoad());
}

// FormatAt yields two bits, so a value outside the six named orders can produce code 3, which
// lands in the default branch and skips that slot only.
void AdsManager::RunSetUp(AdFormatCode code) {
  switch (code) {
    case AdFormatCode::Banner:
      InitializeBannerAds();
      break;
    case AdFormatCode::Interstitial:
      InitializeInterstitialAds();
      break;
    case AdFormatCode::Rewarded:
      InitializeRewardedAds();
      break;
    default:
      spdlog::warn("AdsManager: adLoadingOrder {} holds an unknown format code",
                   int(adLoadingOrder));
  }
}

// The order is copied first, so a change to the field during a wait cannot mix two orders.
// Banner_Inter_Reward is 0x24, binary 10 01 00: position 0 gives 0 (banner), position 1 gives 1
// (interstitial), position 2 gives 2 (rewarded). With a delay of 3 they are set up at about 0, 3
// and 6 seconds after the SDK is ready.
Routine AdsManager::DelayedAdLoad() {
  const AdLoadingOrder order = adLoadingOrder;
  RunSetUp(FormatAt(order, 0));
  co_await Seconds(delayPerAdType);
  RunSetUp(FormatAt(order, 1));
  co_await Seconds(delayPerAdType);
  RunSetUp(FormatAt(order, 2));
  delayedAdLoadRunning_ = false;
}

void AdsManager::InitializeInterstitialAds() {
  if (!sdk_->IsInitialized()) {
    Warn(" before you initialize interstitial Ad");
    return;
  }
  if (UnitIS().empty()) {
    spdlog::warn("Trying to initialize <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  // Once per SDK: a second set-up (after a load before initialisation) must
  // not double every handler.
  if (!interstitialHandlers_) {
    // Set only after both checks above have passed, so an attempt that returned early leaves the
    // handlers to a later one.
    interstitialHandlers_ = true;
    auto& ev = sdk_->Interstitial;
    ev.OnAdLoadedEvent.AddListener(this, &AdsManager::OnInterstitialLoadedEvent);
    ev.OnAdLoadFailedEvent.AddListener(this, &AdsManager::OnInterstitialFailedEvent);
    ev.OnAdDisplayFailedEvent.AddListener(this, &AdsManager::InterstitialFailedToDisplayEvent);
    ev.OnAdHiddenEvent.AddListener(this, &AdsManager::OnInterstitialDismissedEvent);
  }
  // Requested after the handlers are attached, so that the outcome of this first load is heard.
  LoadInterstitial();
}

void AdsManager::InitializeRewardedAds() {
  if (!sdk_->IsInitialized()) {
    Warn(" before you initialize rewarded Ad");
    return;
  }
  if (UnitRV().empty()) {
    spdlog::warn("Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  // Same once-only rule as for the interstitial: doubled handlers would count each failed load
  // twice and stretch the retry delay too fast.
  if (!rewardedHandlers_) {
    rewardedHandlers_ = true;
    auto& ev = sdk_->Rewarded;
    ev.OnAdLoadedEvent.AddListener(this, &AdsManager::OnRewardedAdLoadedEvent);
    ev.OnAdLoadFailedEvent.AddListener(this, &AdsManager::OnRewardedAdFailedEvent);
    ev.OnAdDisplayFailedEvent.AddListener(this, &AdsManager::OnRewardedAdFailedToDisplayEvent);
    ev.OnAdDisplayedEvent.AddListener(this, &AdsManager::OnRewardedAdDisplayedEvent);
    ev.OnAdClickedEvent.AddListener(this, &AdsManager::OnRewardedAdClickedEvent);
    ev.OnAdHiddenEvent.AddListener(this, &AdsManager::OnRewardedAdDismissedEvent);
    ev.OnAdReceivedRewardEvent.AddListener(this, &AdsManager::OnRewardedAdReceivedRewardEvent);
  }
  LoadRewardedAd();
}

void AdsManager::InitializeBannerAds() {
  if (!sdk_->IsInitialized()) {
    Warn(" before you initialize Banner Ad");
    return;
  }
  if (UnitBN().empty()) {
    spdlog::warn("Trying to initialize <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  sdk_->CreateBanner(UnitBN(), sdk::BannerPosition::kBottomCenter);
  // Set before ShowBanner, which merely records the wish while this is false.
  isBannerCreated = true;
  if (showBannerOnLoad) ShowBanner();
}

// Before the SDK is up this postpones the whole set-up, not just the load, because the handlers
// must be attached too. The pending flag keeps repeated early calls down to one extra listener.
void AdsManager::LoadInterstitial() {
  if (sdk_->IsInitialized()) {
    sdk_->LoadInterstitial(UnitIS());
    return;
  }
  if (pendingInterstitialSetUp_) return;
  pendingInterstitialSetUp_ = true;
  std::weak_ptr<void> life = this->life();
  sdk_->OnSdkInitializedEvent.AddListener(
      [this, life] {
        // The SDK's event can outlive this component, so the life token is tested before any
        // member is read. Clearing the flag makes a later firing of the same event do nothing
        // here.
        if (life.expired() || !pendingInterstitialSetUp_) return;
        pendingInterstitialSetUp_ = false;
        InitializeInterstitialAds();
      },
      this);
}

void AdsManager::LoadRewardedAd() {
  if (sdk_->IsInitialized()) {
    sdk_->LoadRewardedAd(UnitRV());
    return;
  }
  if (pendingRewardedSetUp_) return;
  pendingRewardedSetUp_ = true;
  std::weak_ptr<void> life = this->life();
  sdk_->OnSdkInitializedEvent.AddListener(
      [this, life] {
        if (life.expired() || !pendingRewardedSetUp_) return;
        pendingRewardedSetUp_ = false;
        InitializeRewardedAds();
      },
      this);
}

// -- Interstitial handlers -----------------------------------------------------

void AdsManager::OnInterstitialLoadedEvent(const std::string&, const sdk::AdInfo&) {
  // The next failure starts again from the shortest delay.
  retryAttempt_IS = 0;
}

void AdsManager::OnInterstitialFailedEvent(const std::string&, const sdk::AdError&) {
  ++retryAttempt_IS;
  // The delay is 2 to the power of the attempt: 2, 4, 8 and, at the tenth failure, 1024 seconds.
  // The cap of 62 keeps the result finite as a float, which would overflow at 128.
  Invoke("LoadInterstitial", float(std::ldexp(1.0, std::min(retryAttempt_IS, 62))));
}

void AdsManager::InterstitialFailedToDisplayEvent(const std::string&, const sdk::AdError&,
                                                  const sdk::AdInfo&) {
  // ShowInterstitial raised this panel. Display failure and dismissal both have to lower it, or it
  // would stay over the game.
  if (pannelLoading) pannelLoading->SetActive(false);
  LoadInterstitial();
}

void AdsManager::OnInterstitialDismissedEvent(const std::string&, const sdk::AdInfo&) {
  if (pannelLoading) pannelLoading->SetActive(false);
  LoadInterstitial();
}

// -- Rewarded handlers -----------------------------------------------------------

void AdsManager::OnRewardedAdLoadedEvent(const std::string&, const sdk::AdInfo&) {
  retryAttempt_RV = 0;
}

void AdsManager::OnRewardedAdFailedEvent(const std::string&, const sdk::AdError&) {
  ++retryAttempt_RV;
  Invoke("LoadRewardedAd", float(std::ldexp(1.0, std::min(retryAttempt_RV, 62))));
}

void AdsManager::OnRewardedAdFailedToDisplayEvent(const std::string&, const sdk::AdError&,
                                                  const sdk::AdInfo&) {
  LoadRewardedAd();
}

void AdsManager::OnRewardedAdDisplayedEvent(const std::string&, const sdk::AdInfo&) {}
void AdsManager::OnRewardedAdClickedEvent(const std::string&, const sdk::AdInfo&) {}

void AdsManager::OnRewardedAdDismissedEvent(const std::string&, const sdk::AdInfo&) {
  LoadRewardedAd();
}

void AdsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const sdk::AdReward&,
                                                 const sdk::AdInfo&) {
  if (onRewarded) {
    // The callback is moved out and cleared before it runs, so it pays at most once, and a new
    // callback stored while it runs is not wiped afterwards.
    auto fn = std::move(onRewarded);
    onRewarded = nullptr;
    fn();
  }
}

// -- The game's surface ------------------------------------------------------------

bool AdsManager::IsInterstitialReady() {
  return sdk_->IsInitialized() && sdk_->IsInterstitialReady(UnitIS());
}

bool AdsManager::IsRewardedReady() {
  return sdk_->IsInitialized() && sdk_->IsRewardedAdReady(UnitRV());
}

// When no ad is ready this only requests one; the loaded event does not show it, so the caller has
// to ask again.
void AdsManager::ShowInterstitial(const std::string& placement) {
  if (!sdk_->IsInitialized()) {
    Warn(" before you showing Interstitial Ad");
    return;
  }
  if (!IsInterstitialReady()) {
    LoadInterstitial();
    return;
  }
  if (pannelLoading) pannelLoading->SetActive(true);
  // The placement is stored before the show call, so it is in place when the events of that show
  // arrive.
  if (EventsManager* analytics = Find<EventsManager>())
    analytics->interstitialPlacement = placement;
  sdk_->ShowInterstitial(UnitIS());
}

void AdsManager::ShowRewardedVideo(std::function<void()> callback, const std::string& placement) {
  if (!sdk_->IsInitialized()) {
    Warn(" before you showing Rewarded Ad");
    return;
  }
  if (!IsRewardedReady()) {
    LoadRewardedAd();
    return;  // the callback is not kept
  }
  if (EventsManager* analytics = Find<EventsManager>()) analytics->rewardedPlacement = placement;
  // Replaces a callback left over from a video that ended without a reward, so only the latest
  // caller is paid.
  onRewarded = std::move(callback);
  sdk_->ShowRewardedAd(UnitRV());
}

void AdsManager::ShowBanner() {
  if (isBannerCreated) {
    sdk_->ShowBanner(UnitBN());
  } else {
    // Asked too early, the wish is kept and InitializeBannerAds fulfils it once the banner exists.
    showBannerOnLoad = true;
  }
}

void AdsManager::HideBannder() {
  sdk_->HideBanner(UnitBN());
}

MD_REGISTER(AdsManager) {
  t.Field("showBannerOnLoad", &AdsManager::showBannerOnLoad);
  t.Field("adLoadingOrder", &AdsManager::adLoadingOrder);
  t.Field("delayPerAdType", &AdsManager::delayPerAdType);
  t.Field("adUnitIDs", &AdsManager::adUnitIDs);
  t.Field("pannelLoading", &AdsManager::pannelLoading);
  // The two load names must match the strings the failure handlers pass to Invoke.
  t.Op("LoadInterstitial", &AdsManager::LoadInterstitial);
  t.Op("LoadRewardedAd", &AdsManager::LoadRewardedAd);
  t.Op("ShowInterstitial", &AdsManager::ShowInterstitial);
  t.Op("ShowRewardedVideo", &AdsManager::ShowRewardedVideoWithoutReward);
  t.Op("ShowBanner", &AdsManager::ShowBanner);
  t.Op("HideBannder", &AdsManager::HideBannder);
}

}  // namespace md
