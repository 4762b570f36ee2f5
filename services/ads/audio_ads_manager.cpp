/*
 * Ties an audio ad unit to the interstitials: the displayed event mutes the unit, and the hidden
 * event unmutes it and decides from a running count whether to offer an audio ad. The unit exists
 * only once Start has run, so the methods that use it test the pointer first. A show also needs an
 * initialized SDK and an ad that is available.
 */
#include "services/ads/audio_ads_manager.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"
#include "engine/platform/config.h"

namespace md {

void AudioAdsManager::Awake() {
  if (instance && instance != this) {
    Destroy(this);
    return;
  }
  instance = this;
}

void AudioAdsManager::OnDestroy() {
  // The test keeps a duplicate, on its way out after Awake, from clearing the pointer to the live
  // manager.
  if (instance == this) instance = nullptr;
}

void AudioAdsManager::Start() {
  const platform::SettingsFile keys = platform::SettingsFile::Load("sdk_keys");
  if (!keys.ok()) spdlog::error("settings: {}", keys.error());
  sdk::AudioAdsSdk& audio = sdk::AudioAds();
  // 1-2: start the SDK and make the one unit.
  audio.Initialize(keys.Text("audio_ads", "MULTIDROP_AUDIO_ADS_KEY", ""), "");
  adUnit = audio.CreateAdUnit(sdk::AudioAdUnitType::kAudioLogoAd);
  // 3-4: follow the interstitials.
  sdk::Ads().Interstitial.OnAdDisplayedEvent.AddListener(this,
                                                         &AudioAdsManager::OnInterstitialDisplayed);
  sdk::Ads().Interstitial.OnAdHiddenEvent.AddListener(this,
                                                      &AudioAdsManager::OnInterstitialDismissed);
  // 5-7: quiet SDK, the interact button, fading.
  audio.SetLogLevel(sdk::AudioAdsLogLevel::kNone);
  adUnit->InitInteractButton(sdk::ScreenCorner::kTopLeft, 0, 150, 64, Color{1, 1, 1, 1}, false);
  adUnit->FadeSounds(true, 0.1f);
}

void AudioAdsManager::OnInterstitialDisplayed(const std::string&, const sdk::AdInfo&) {
  if (adUnit) adUnit->SetMuteEnabled(true);
}

void AudioAdsManager::OnInterstitialDismissed(const std::string&, const sdk::AdInfo&) {
  if (adUnit) adUnit->SetMuteEnabled(false);
  // Tested before the count goes up, because CustomShowAudioAd checks the same parity: adCount 0
  // offers an ad, 1 skips, 2 offers again. The count rises even when nothing could be shown, so a
  // missed turn is not made up at the next dismissal.
  if (adCount % 2 == 0) CustomShowAudioAd();
  ++adCount;
}

bool AudioAdsManager::CustomShowAudioAd() {
  if (!sdk::AudioAds().IsInitialized() || !adUnit || !adUnit->IsAdAvailable() || adCount % 2 != 0)
    return false;
  adUnit->Show();
  return true;
}

void AudioAdsManager::CustomHideAudioAd() {
  if (adUnit) adUnit->Hide();
}

void AudioAdsManager::OnApplicationPause(bool paused) {
  sdk::AudioAds().OnApplicationPause(paused);
}

MD_REGISTER(AudioAdsManager) {
  t.Op("CustomShowAudioAd", &AudioAdsManager::CustomShowAudioAdBinding);
  t.Op("CustomHideAudioAd", &AudioAdsManager::CustomHideAudioAd);
  t.Op("OnApplicationPause", &AudioAdsManager::OnApplicationPause);
}

}  // namespace md
