/*
 * Simulates an ad network with timers and random draws, answering loads and shows through events.
 * A full-screen ad goes from Load to loaded, then Show moves it into the single showing_ slot, and
 * Finish empties the slot on a close press or from the end timer. The banner keeps its own state
 * and repeats its impression on a timer. Loading needs a finished InitializeSdk. The overlay reads
 * the newest instance through g_local.
 */
#include "services/sdk/local_ads.h"

#include <spdlog/spdlog.h>

#include <cctype>

#include "engine/core/random.h"

namespace md::sdk {

const char* AdFormatName(AdFormat f) {
  switch (f) {
    case AdFormat::kBanner:
      return "BANNER";
    case AdFormat::kInterstitial:
      return "INTER";
    case AdFormat::kRewarded:
      return "REWARDED";
  }
  return "?";
}

namespace {

std::unique_ptr<AdsSdk> g_ads;
LocalAds* g_local = nullptr;  // the stand-in the overlay shows

void ReadFormat(const platform::SettingsFile& f, const std::string& name, LocalAdFormat& out) {
  // A missing section falls through to the reads below, which then keep the defaults; a section of
  // the wrong type is reported once instead.
  if (auto it = f.json().find(name); it != f.json().end() && !it->is_object()) {
    spdlog::warn("settings: {}: \"{}\" should be an object of its settings; using its defaults",
                 f.label(), name);
    return;
  }
  auto read = [&](const char* key, double& v, double lo, double hi) {
    v = f.NumberInRange(name + "/" + key, v, lo, hi);
  };
  read("fill_rate", out.fillRate, 0, 1);
  read("load_seconds", out.loadSeconds, 0, 600);
  read("failure_rate", out.failureRate, 0, 1);
  read(name == "banner" ? "refresh_seconds" : "ad_seconds", out.adSeconds, 0, 600);
  read("revenue_usd", out.revenueUsd, 0, 1000);
}

}  // namespace

LocalAdsConfig LocalAdsConfig::FromSettings(const platform::SettingsFile& f) {
  LocalAdsConfig c;
  if (!f.ok()) {
    spdlog::error("settings: {}; the local ad network uses its defaults", f.error());
    return c;
  }
  c.initSeconds = f.NumberInRange("init_seconds", c.initSeconds, 0, 600);
  if (auto it = f.json().find("networks"); it != f.json().end()) {
    std::vector<std::string> names;
    if (it->is_array()) {
      for (auto& n : *it) {
        if (n.is_string() && !n.get<std::string>().empty()) names.push_back(n.get<std::string>());
      }
    }
    // One bad entry rejects the whole list: ["A", "", 3] yields one name against a size of three.
    // An accepted list is therefore non-empty.
    if (names.empty() || !it->is_array() || names.size() != it->size()) {
      spdlog::error("settings: {}: \"networks\" should be a list of network names; using {}",
                    f.label(), c.networks.front());
    } else {
      c.networks = std::move(names);
    }
  }
  ReadFormat(f, "interstitial", c.interstitial);
  ReadFormat(f, "rewarded", c.rewarded);
  ReadFormat(f, "banner", c.banner);
  return c;
}

bool IsValidAdsSdkKey(const std::string& key) {
  if (key.size() != 86) return false;
  // The unsigned type matters: isalnum is undefined for negative values, which a plain char may
  // hold.
  for (unsigned char c : key) {
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

AdsSdk& Ads() {
  if (!g_ads)
    g_ads = std::make_unique<LocalAds>(
        LocalAdsConfig::FromSettings(platform::SettingsFile::Load("ads")));
  return *g_ads;
}

void SetAds(std::unique_ptr<AdsSdk> sdk) {
  g_ads = std::move(sdk);
}

LocalAds::LocalAds(LocalAdsConfig config) : config_(std::move(config)) {
  // MakeAd draws an index from 0 to size - 1, so the list must hold at least one name.
  if (config_.networks.empty()) config_.networks.push_back("LocalNetwork");
  g_local = this;
  auto& p = StandInOverlay::providers();
  // The providers go through g_local rather than `this`, because they stay registered after the
  // instance is gone and then return empty values.
  p.ad = [] { return g_local ? g_local->card() : AdCard{}; };
  p.closeAd = [] {
    if (g_local) g_local->CloseAd();
  };
  p.banner = [] { return g_local ? g_local->banner() : BannerStrip{}; };
}

LocalAds::~LocalAds() {
  // A replacement is constructed before the old instance is destroyed and has by then taken
  // g_local; the test keeps the old one from clearing it.
  if (g_local == this) g_local = nullptr;
  if (showing_.endTimer) platform::CancelTimer(showing_.endTimer);
  if (banner_.refresh) platform::CancelTimer(banner_.refresh);
}

platform::TimerId LocalAds::Later(double seconds, std::function<void()> fn) {
  std::weak_ptr<int> token = alive_;
  return platform::AfterRealSeconds(seconds, [token, fn = std::move(fn)] {
    if (!token.expired()) fn();
  });
}

const LocalAdFormat& LocalAds::Format(AdFormat f) const {
  switch (f) {
    case AdFormat::kInterstitial:
      return config_.interstitial;
    case AdFormat::kRewarded:
      return config_.rewarded;
    default:
      return config_.banner;
  }
}

void LocalAds::InitializeSdk() {
  if (initializing_ || initialized_) return;
  // A rejected key leaves both flags false, so the call can be repeated after SetSdkKey.
  if (!IsValidAdsSdkKey(sdkKey_)) {
    spdlog::error(
        "ads: the SDK key {} is not 86 URL-safe base64 characters; the SDK stays uninitialised",
        platform::MaskSecret(sdkKey_));
    return;
  }
  initializing_ = true;
  spdlog::info("ads: initialising with key {}", platform::MaskSecret(sdkKey_));
  Later(config_.initSeconds, [this] {
    initializing_ = false;
    initialized_ = true;
    OnSdkInitializedEvent.Invoke();
  });
}

AdInfo LocalAds::MakeAd(AdFormat f, const std::string& unit) {
  AdInfo ad;
  ad.adUnitIdentifier = unit;
  ad.format = AdFormatName(f);
  ad.networkName =
      config_.networks[size_t(Random::Stream("ads").Int(0, int(config_.networks.size()) - 1))];
  ad.revenue = Format(f).revenueUsd;
  return ad;
}

void LocalAds::Load(AdFormat f, const std::string& unit) {
  ++loadRequests_[int(f)];
  FullscreenAdEvents& ev = Events(f);
  if (!initialized_) {
    Later(0, [&ev, unit] {
      ev.OnAdLoadFailedEvent.Invoke(unit, AdError{-1, "the SDK is not initialised"});
    });
    return;
  }
  Unit& u = Units(f)[unit];
  if (u.loading || u.loaded) return;  // one load at a time; a loaded ad waits for its show
  u.loading = true;
  Later(Format(f).loadSeconds, [this, f, unit] {
    Unit& u = Units(f)[unit];
    u.loading = false;
    FullscreenAdEvents& ev = Events(f);
    // The draw comes first, so one number is consumed even at a rate of 1, where the second test
    // settles the result. At 0.9 a draw of 0.5 fills and 0.95 gives no fill.
    if (Random::Stream("ads").Float(0.f, 1.f) < float(Format(f).fillRate) ||
        Format(f).fillRate >= 1.0) {
      // Set before the event, so a handler finds the ad loaded and may call Show at once.
      u.loaded = true;
      u.ad = MakeAd(f, unit);
      ev.OnAdLoadedEvent.Invoke(unit, u.ad);
    } else {
      ev.OnAdLoadFailedEvent.Invoke(unit, AdError{204, "no fill"});
    }
  });
}

bool LocalAds::Ready(AdFormat f, const std::string& unit) const {
  const auto& units = Units(f);
  auto it = units.find(unit);
  return it != units.end() && it->second.loaded && !showing_.active;
}

void LocalAds::Show(AdFormat f, const std::string& unit) {
  FullscreenAdEvents& ev = Events(f);
  // operator[] adds an empty entry for an unknown unit, which then counts as not loaded and has a
  // blank AdInfo.
  Unit& u = Units(f)[unit];
  // A refusal leaves a loaded ad in place, so it can be shown later.
  if (!initialized_ || !u.loaded || showing_.active) {
    const AdInfo info = u.ad;
    const char* why = !initialized_     ? "the SDK is not initialised"
                      : showing_.active ? "another ad is on screen"
                                        : "no ad is loaded";
    Later(0, [&ev, unit, info, why] {
      ev.OnAdDisplayFailedEvent.Invoke(unit, AdError{-23, why}, info);
    });
    return;
  }
  u.loaded = false;  // a shown ad is used up
  const AdInfo ad = u.ad;
  // The ad is already used up at this point, so after a playback failure the unit needs a new
  // Load. At a rate of 0 no number is drawn.
  if (Format(f).failureRate > 0 &&
      Random::Stream("ads").Float(0.f, 1.f) < float(Format(f).failureRate)) {
    Later(0, [&ev, unit, ad] {
      ev.OnAdDisplayFailedEvent.Invoke(unit, AdError{-5201, "the ad failed to play"}, ad);
    });
    return;
  }
  showing_ = Showing{};
  showing_.active = true;
  showing_.format = f;
  showing_.unit = unit;
  showing_.ad = ad;
  showing_.endsAt = platform::RealNow() + Format(f).adSeconds;
  Later(0, [this, &ev, unit, ad] {
    ev.OnAdDisplayedEvent.Invoke(unit, ad);
    ev.OnAdRevenuePaidEvent.Invoke(unit, ad);
  });
  // Without a player to press close, the ad closes itself at its end.
  showing_.endTimer = Later(Format(f).adSeconds, [this] {
    // The timer has fired, so its id is cleared before Finish could cancel it. With an overlay
    // attached the ad stays until CloseAd.
    showing_.endTimer = 0;
    if (!StandInOverlay::attached()) Finish(true);
  });
}

void LocalAds::CloseAd() {
  if (!showing_.active) return;
  // The small tolerance absorbs rounding at the very end. A rewarded ad of 15 s shown at 100 ends
  // at 115: a press at 108 closes it without a reward, one at 115 counts as complete.
  const bool complete = platform::RealNow() + 1e-9 >= showing_.endsAt;
  if (!complete && showing_.format == AdFormat::kInterstitial)
    return;  // the close button shows at the end
  Finish(complete);
}

void LocalAds::Finish(bool completed) {
  if (!showing_.active) return;
  if (showing_.endTimer) platform::CancelTimer(showing_.endTimer);
  // The slot is emptied before the events run, so a handler can show the next loaded ad straight
  // away; the copy keeps the unit and ad for the calls below.
  const Showing s = showing_;
  showing_ = Showing{};
  if (s.format == AdFormat::kRewarded && completed) {
    Rewarded.OnAdReceivedRewardEvent.Invoke(s.unit, AdReward{"coins", 1}, s.ad);
  }
  Events(s.format).OnAdHiddenEvent.Invoke(s.unit, s.ad);
}

AdCard LocalAds::card() const {
  AdCard c;
  if (!showing_.active) return c;
  c.showing = true;
  c.format = showing_.format;
  c.network = showing_.ad.networkName;
  c.secondsLeft = std::max(0.0, showing_.endsAt - platform::RealNow());
  // Must agree with CloseAd, which ignores an early press on an interstitial.
  c.canClose = showing_.format == AdFormat::kRewarded || c.secondsLeft <= 0;
  return c;
}

// -- Banner ------------------------------------------------------------------

void LocalAds::CreateBanner(const std::string& adUnitId, BannerPosition) {
  if (!initialized_) {
    Later(0, [this, adUnitId] {
      Banner.OnAdLoadFailedEvent.Invoke(adUnitId, AdError{-1, "the SDK is not initialised"});
    });
    return;
  }
  ++loadRequests_[int(AdFormat::kBanner)];
  banner_.unit = adUnitId;
  banner_.created = true;
  Later(config_.banner.loadSeconds, [this] {
    if (Random::Stream("ads").Float(0.f, 1.f) < float(config_.banner.fillRate) ||
        config_.banner.fillRate >= 1.0) {
      banner_.loaded = true;
      banner_.ad = MakeAd(AdFormat::kBanner, banner_.unit);
      Banner.OnAdLoadedEvent.Invoke(banner_.unit, banner_.ad);
      // If ShowBanner came before the load finished, the first impression is counted here;
      // otherwise ShowBanner counts it.
      if (banner_.visible) BannerImpression();
    } else {
      Banner.OnAdLoadFailedEvent.Invoke(banner_.unit, AdError{204, "no fill"});
    }
  });
}

void LocalAds::ShowBanner(const std::string& adUnitId) {
  // Ignoring a banner that is already visible prevents a second chain of refresh timers.
  if (!banner_.created || adUnitId != banner_.unit || banner_.visible) return;
  banner_.visible = true;
  if (banner_.loaded) BannerImpression();
}

void LocalAds::HideBanner(const std::string& adUnitId) {
  if (adUnitId != banner_.unit) return;
  // The loaded ad is kept, so showing the banner again counts a new impression at once.
  banner_.visible = false;
  if (banner_.refresh) platform::CancelTimer(banner_.refresh);
  banner_.refresh = 0;
}

// One impression of the visible banner, then one per refresh interval.
void LocalAds::BannerImpression() {
  Banner.OnAdRevenuePaidEvent.Invoke(banner_.unit, banner_.ad);
  if (config_.banner.adSeconds <= 0) return;
  // With an interval of 30 s, a banner left visible pays at 0, 30 and 60 s, drawing its network
  // anew from the second impression on. HideBanner ends the chain by cancelling the timer.
  banner_.refresh = Later(config_.banner.adSeconds, [this] {
    banner_.refresh = 0;
    if (!banner_.visible) return;
    banner_.ad = MakeAd(AdFormat::kBanner, banner_.unit);
    BannerImpression();
  });
}

BannerStrip LocalAds::banner() const {
  BannerStrip b;
  b.visible = banner_.visible && banner_.loaded;
  b.network = banner_.ad.networkName;
  return b;
}

}  // namespace md::sdk
