#pragma once
// Runs the audio-ad SDK: one audio logo ad unit, muted while an interstitial
// is on screen, offered after every second interstitial dismissal beginning
// with the first. The API key comes from config/sdk_keys.json ("audio_ads")
// or $MULTIDROP_AUDIO_ADS_KEY.
#include <memory>

#include "engine/core/component.h"
#include "services/sdk/ads.h"
#include "services/sdk/audio_ads.h"

namespace md {

class AudioAdsManager : public Component {
 public:
  static inline AudioAdsManager* instance = nullptr;

  std::unique_ptr<sdk::AudioAdUnit> adUnit;
  int adCount = 0;  // interstitials dismissed since start

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Shows the audio ad when the SDK is up, an ad is available and adCount is even.
  bool CustomShowAudioAd();
  void CustomHideAudioAd();
  // The application's pause state, passed on to the SDK.
  void OnApplicationPause(bool paused) override;

  void CustomShowAudioAdBinding() { CustomShowAudioAd(); }

 private:
  void OnInterstitialDisplayed(const std::string& adUnitId, const sdk::AdInfo& adInfo);
  void OnInterstitialDismissed(const std::string& adUnitId, const sdk::AdInfo& adInfo);
};

}  // namespace md
