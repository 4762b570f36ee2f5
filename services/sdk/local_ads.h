#pragma once
// The local ad network behind the AdsSdk interface. Its fill rate, load time,
// display failure rate, ad length and revenue per format come from
// config/ads.json; every random draw goes through md::Random. Everything it
// does is delivered on the main thread by real-time timers (the virtual clock
// when headless). A full-screen ad closes itself after its length of real time
// unless the presentation overlay is attached, in which case the player closes
// it (see overlay.h).
#include <map>
#include <string>
#include <vector>

#include "engine/platform/config.h"
#include "engine/platform/main_thread.h"
#include "services/sdk/ads.h"
#include "services/sdk/overlay.h"

namespace md::sdk {

struct LocalAdFormat {
  double fillRate = 1.0;     // chance that a load fills
  double loadSeconds = 1.0;  // real time from load to loaded or failed
  double failureRate = 0.0;  // chance that a show fails to display
  double adSeconds = 5.0;    // length of a full-screen ad; banner: refresh interval (0 = none)
  double revenueUsd = 0.01;  // revenue of one impression
};

struct LocalAdsConfig {
  double initSeconds = 0.5;
  std::vector<std::string> networks = {"LocalNetwork"};
  LocalAdFormat interstitial{0.95, 1.5, 0.0, 5.0, 0.012};
  LocalAdFormat rewarded{0.9, 2.0, 0.0, 15.0, 0.03};
  LocalAdFormat banner{1.0, 1.0, 0.0, 30.0, 0.0006};

  // Values missing from the file keep the defaults above; a value out of
  // range is reported (file, key, allowed range) and keeps its default.
  static LocalAdsConfig FromSettings(const platform::SettingsFile& file);
};

// 86 characters of the URL-safe base64 alphabet.
bool IsValidAdsSdkKey(const std::string& key);

class LocalAds final : public AdsSdk {
 public:
  explicit LocalAds(LocalAdsConfig config = {});
  ~LocalAds() override;

  const char* ShortName() const override { return "MAX"; }
  void SetSdkKey(const std::string& key) override { sdkKey_ = key; }
  void SetUserId(const std::string& userId) override { userId_ = userId; }
  void SetHasUserConsent(bool consent) override { consent_ = consent; }
  void InitializeSdk() override;
  bool IsInitialized() const override { return initialized_; }

  void LoadInterstitial(const std::string& adUnitId) override {
    Load(AdFormat::kInterstitial, adUnitId);
  }
  bool IsInterstitialReady(const std::string& adUnitId) const override {
    return Ready(AdFormat::kInterstitial, adUnitId);
  }
  void ShowInterstitial(const std::string& adUnitId) override {
    Show(AdFormat::kInterstitial, adUnitId);
  }

  void LoadRewardedAd(const std::string& adUnitId) override { Load(AdFormat::kRewarded, adUnitId); }
  bool IsRewardedAdReady(const std::string& adUnitId) const override {
    return Ready(AdFormat::kRewarded, adUnitId);
  }
  void ShowRewardedAd(const std::string& adUnitId) override { Show(AdFormat::kRewarded, adUnitId); }

  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;

  // For the overlay and for tests.
  AdCard card() const;
  BannerStrip banner() const;
  void CloseAd();  // the player's close press
  const std::string& userId() const { return userId_; }
  bool consent() const { return consent_; }
  int loadRequests(AdFormat f) const { return loadRequests_[int(f)]; }
  // The network's behaviour, changeable while it runs (tests, tools).
  LocalAdsConfig& config() { return config_; }

 private:
  struct Unit {
    bool loading = false;
    bool loaded = false;
    AdInfo ad;
  };
  struct Showing {
    bool active = false;
    AdFormat format = AdFormat::kInterstitial;
    std::string unit;
    AdInfo ad;
    double endsAt = 0;
    platform::TimerId endTimer = 0;
  };
  struct BannerState {
    std::string unit;
    bool created = false;
    bool loaded = false;
    bool visible = false;
    AdInfo ad;
    platform::TimerId refresh = 0;
  };

  const LocalAdFormat& Format(AdFormat f) const;
  std::map<std::string, Unit>& Units(AdFormat f) {
    return f == AdFormat::kInterstitial ? inter_ : rewarded_;
  }
  const std::map<std::string, Unit>& Units(AdFormat f) const {
    return f == AdFormat::kInterstitial ? inter_ : rewarded_;
  }
  FullscreenAdEvents& Events(AdFormat f) {
    return f == AdFormat::kInterstitial ? Interstitial : Rewarded;
  }
  void Load(AdFormat f, const std::string& unit);
  bool Ready(AdFormat f, const std::string& unit) const;
  void Show(AdFormat f, const std::string& unit);
  void Finish(bool completed);
  void BannerImpression();
  AdInfo MakeAd(AdFormat f, const std::string& unit);
  // Runs `fn` on the main thread after `seconds` unless this stand-in is gone.
  platform::TimerId Later(double seconds, std::function<void()> fn);

  LocalAdsConfig config_;
  std::string sdkKey_, userId_;
  bool consent_ = false;
  bool initializing_ = false;
  bool initialized_ = false;
  std::map<std::string, Unit> inter_, rewarded_;
  Showing showing_;
  BannerState banner_;
  int loadRequests_[3] = {0, 0, 0};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace md::sdk
