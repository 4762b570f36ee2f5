#pragma once
// The audio-ad SDK: an audio ad with a small on-screen interact button. The
// local stand-in (config/audio_ads.json: init_seconds, fill_rate,
// load_seconds, ad_seconds) delivers everything on the main thread.
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/platform/config.h"
#include "services/sdk/overlay.h"

namespace md::sdk {

// The SDK's unit types; the game uses the audio logo ad.
enum class AudioAdUnitType { kAudio = 1, kRewardedAudio = 2, kBannerAudio = 3, kAudioLogoAd = 4 };
enum class AudioAdsLogLevel { kNone = 0, kError = 1, kDebug = 2 };

class AudioAdUnit {
 public:
  virtual ~AudioAdUnit() = default;
  virtual bool IsAdAvailable() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetMuteEnabled(bool muted) = 0;
  virtual void InitInteractButton(ScreenCorner position, float xOffset, float yOffset, float size,
                                  Color color, bool skippable) = 0;
  virtual void FadeSounds(bool fade, float value) = 0;
};

class AudioAdsSdk {
 public:
  virtual ~AudioAdsSdk() = default;
  virtual void Initialize(const std::string& apiKey, const std::string& iosStoreId) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void SetLogLevel(AudioAdsLogLevel level) = 0;
  virtual std::unique_ptr<AudioAdUnit> CreateAdUnit(AudioAdUnitType type) = 0;
  // The application's pause state.
  virtual void OnApplicationPause(bool paused) = 0;
};

// 36 characters in the 8-4-4-4-12 hexadecimal form of a UUID.
bool IsValidAudioAdsKey(const std::string& key);

struct LocalAudioAdsConfig {
  double initSeconds = 0.5;
  double fillRate = 1.0;
  double loadSeconds = 2.0;
  double adSeconds = 6.0;
  static LocalAudioAdsConfig FromSettings(const platform::SettingsFile& file);
};

// Counts kept by the stand-in, for tests and the log.
struct LocalAudioAdsStats {
  int shows = 0;
  int muteChanges = 0;
  bool muted = false;
  bool paused = false;
};

AudioAdsSdk& AudioAds();
void SetAudioAds(std::unique_ptr<AudioAdsSdk> sdk);
std::unique_ptr<AudioAdsSdk> MakeLocalAudioAds(LocalAudioAdsConfig config);
// The stand-in's counts (zero when another SDK is in use).
LocalAudioAdsStats LocalAudioAdsCounts();

}  // namespace md::sdk
