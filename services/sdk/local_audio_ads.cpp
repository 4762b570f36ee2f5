/*
 * Simulates an audio-ad SDK with timers. A unit fetches ads by itself: it waits for the SDK to be
 * initialised, loads for a set time, becomes available, and starts fetching again after its ad has
 * played. For a show, the unit copies its button into the SDK object, where the overlay reads it
 * through providers that go by g_local. Both classes pass timer callbacks through weak tokens, so
 * a callback is dropped once its owner is gone.
 */
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/core/random.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"
#include "engine/platform/main_thread.h"
#include "services/sdk/audio_ads.h"

namespace md::sdk {

namespace {

class LocalAudioAds;
LocalAudioAds* g_local = nullptr;
std::unique_ptr<AudioAdsSdk> g_sdk;

class LocalAudioAds final : public AudioAdsSdk {
 public:
  explicit LocalAudioAds(LocalAudioAdsConfig c) : config(c) {
    g_local = this;
    auto& p = StandInOverlay::providers();
    p.audioAd = [] {
      if (!g_local) return AudioAdButton{};
      AudioAdButton b = g_local->button;
      // The remaining time is worked out on each query, as nothing updates it while the ad plays.
      if (b.playing) b.secondsLeft = std::max(0.0, g_local->playingUntil - platform::RealNow());
      return b;
    };
    p.skipAudioAd = [] {
      if (g_local && g_local->playingUnit && g_local->button.skippable)
        g_local->playingUnit->Hide();
    };
  }
  ~LocalAudioAds() override {
    if (g_local == this) g_local = nullptr;
  }

  void Initialize(const std::string& apiKey, const std::string&) override {
    if (initialized || initializing) return;
    if (!IsValidAudioAdsKey(apiKey)) {
      spdlog::error("audio ads: the API key {} is not in the 8-4-4-4-12 UUID form; not initialised",
                    platform::MaskSecret(apiKey));
      return;
    }
    initializing = true;
    Later(config.initSeconds, [this] {
      initializing = false;
      initialized = true;
      if (logLevel != AudioAdsLogLevel::kNone) spdlog::info("audio ads: initialised");
    });
  }
  bool IsInitialized() const override { return initialized; }
  void SetLogLevel(AudioAdsLogLevel level) override { logLevel = level; }
  std::unique_ptr<AudioAdUnit> CreateAdUnit(AudioAdUnitType type) override;
  // Recorded for the counts alone; a running ad keeps its end time.
  void OnApplicationPause(bool paused) override { stats.paused = paused; }

  platform::TimerId Later(double s, std::function<void()> fn) {
    std::weak_ptr<int> token = alive;
    return platform::AfterRealSeconds(s, [token, fn = std::move(fn)] {
      if (!token.expired()) fn();
    });
  }

  LocalAudioAdsConfig config;
  bool initializing = false, initialized = false;
  AudioAdsLogLevel logLevel = AudioAdsLogLevel::kError;
  LocalAudioAdsStats stats;
  AudioAdButton button;  // of the unit now playing
  // Not owned; the unit clears it in Stop and in its destructor.
  AudioAdUnit* playingUnit = nullptr;
  double playingUntil = 0;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

class LocalAudioAdUnit final : public AudioAdUnit {
 public:
  // The body runs after alive_ is initialised, which Fetch needs for its first timer.
  explicit LocalAudioAdUnit(LocalAudioAds& sdk) : sdk_(sdk), sdkAlive_(sdk.alive) { Fetch(); }
  ~LocalAudioAdUnit() override {
    // The token is tested first, because sdk_ must not be touched if the SDK object was destroyed
    // before this unit.
    if (!sdkAlive_.expired() && sdk_.playingUnit == this) {
      sdk_.button.playing = false;
      sdk_.playingUnit = nullptr;
    }
  }

  bool IsAdAvailable() const override { return available_ && !playing_; }
  void Show() override {
    if (!IsAdAvailable()) return;
    available_ = false;
    playing_ = true;
    ++sdk_.stats.shows;
    // The settings are copied at this point, so InitInteractButton called during play takes effect
    // at the next Show; SetMuteEnabled by contrast updates the running button.
    sdk_.button = button_;
    sdk_.button.playing = true;
    sdk_.button.muted = muted_;
    sdk_.playingUnit = this;
    sdk_.playingUntil = platform::RealNow() + sdk_.config.adSeconds;
    Later(sdk_.config.adSeconds, [this] { Stop(); });
  }
  void Hide() override { Stop(); }
  void SetMuteEnabled(bool muted) override {
    muted_ = muted;
    sdk_.stats.muted = muted;
    ++sdk_.stats.muteChanges;
    if (playing_) sdk_.button.muted = muted;
  }
  void InitInteractButton(ScreenCorner position, float x, float y, float size, Color color,
                          bool skippable) override {
    button_.corner = position;
    button_.xOffset = x;
    button_.yOffset = y;
    button_.size = size;
    button_.color = color;
    button_.skippable = skippable;
  }
  void FadeSounds(bool fade, float value) override {
    fade_ = fade;
    fadeValue_ = value;
  }

 private:
  void Later(double s, std::function<void()> fn) {
    std::weak_ptr<int> token = alive_;
    // The SDK wraps the call in its own token, so `fn` runs only while both the unit and the SDK
    // exist.
    sdk_.Later(s, [token, fn = std::move(fn)] {
      if (!token.expired()) fn();
    });
  }
  // Loads the next ad once the SDK is up.
  void Fetch() {
    // Polls every quarter second. If initialisation completes 0.6 s after the unit's creation, the
    // check at 0.75 s passes, and a 2 s load ends at about 2.75 s.
    if (!sdk_.initialized) {
      Later(0.25, [this] { Fetch(); });
      return;
    }
    Later(sdk_.config.loadSeconds, [this] {
      if (Random::Stream("ads").Float(0.f, 1.f) < float(sdk_.config.fillRate) ||
          sdk_.config.fillRate >= 1.0) {
        available_ = true;
      } else {
        // After no fill the unit waits one load time before Fetch, which waits another: at 2 s the
        // next result comes about 4 s later.
        Later(sdk_.config.loadSeconds, [this] { Fetch(); });
      }
    });
  }
  void Stop() {
    // Makes a repeated stop do nothing, so that it does not start a second Fetch.
    if (!playing_) return;
    playing_ = false;
    sdk_.button.playing = false;
    sdk_.playingUnit = nullptr;
    Fetch();
  }

  LocalAudioAds& sdk_;
  std::weak_ptr<int> sdkAlive_;
  AudioAdButton button_;
  bool available_ = false, playing_ = false, muted_ = false, fade_ = false;
  float fadeValue_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

std::unique_ptr<AudioAdUnit> LocalAudioAds::CreateAdUnit(AudioAdUnitType) {
  return std::make_unique<LocalAudioAdUnit>(*this);
}

}  // namespace

bool IsValidAudioAdsKey(const std::string& key) {
  return platform::IsUuid(key);
}

LocalAudioAdsConfig LocalAudioAdsConfig::FromSettings(const platform::SettingsFile& f) {
  LocalAudioAdsConfig c;
  if (!f.ok()) {
    spdlog::error("settings: {}; the local audio ads use their defaults", f.error());
    return c;
  }
  auto read = [&](const char* key, double& v, double lo, double hi) {
    v = f.NumberInRange(key, v, lo, hi);
  };
  read("init_seconds", c.initSeconds, 0, 600);
  read("fill_rate", c.fillRate, 0, 1);
  read("load_seconds", c.loadSeconds, 0, 600);
  read("ad_seconds", c.adSeconds, 0.1, 600);
  return c;
}

std::unique_ptr<AudioAdsSdk> MakeLocalAudioAds(LocalAudioAdsConfig config) {
  return std::make_unique<LocalAudioAds>(config);
}

AudioAdsSdk& AudioAds() {
  if (!g_sdk) {
    g_sdk = MakeLocalAudioAds(
        LocalAudioAdsConfig::FromSettings(platform::SettingsFile::Load("audio_ads")));
  }
  return *g_sdk;
}

void SetAudioAds(std::unique_ptr<AudioAdsSdk> sdk) {
  // The old SDK is destroyed here; after a null, the next AudioAds() call creates the local one
  // from its settings.
  g_sdk = std::move(sdk);
}

// Reads the newest local instance, whether or not it is the one installed by SetAudioAds.
LocalAudioAdsStats LocalAudioAdsCounts() {
  return g_local ? g_local->stats : LocalAudioAdsStats{};
}

}  // namespace md::sdk
