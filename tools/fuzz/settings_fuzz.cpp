// libFuzzer entry for one settings file under config/ (the name is fixed at
// build time: MD_SETTINGS_NAME, "ads" for config/ads.json): the input is the
// file's text, written to a private config folder, and the game's own reader
// of that file runs on it. A settings file is outside input: whatever it
// holds, the reader reports it and falls back to its defaults; a crash, a
// hang, a sanitizer report or an exception is a finding.
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/runtime.h"
#include "engine/platform/config.h"
#include "engine/platform/device.h"
#include "scratch_dir.h"
#include "services/access/accessor.h"
#include "services/ads/ad_unit_id.h"
#include "services/boot/cp_video_list.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/local_ads.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

void ReadWithTheGame(const std::string& name) {
  namespace platform = md::platform;
  if (name == "platform") {
    platform::ReloadPlatform();
    (void)platform::Platform();
  } else if (name == "access") {
    (void)Vastel::AccessSettings::FromConfig();
  } else if (name == "sdk_keys") {
    const platform::SettingsFile f = platform::SettingsFile::Load("sdk_keys");
    (void)md::sdk::IsValidAdsSdkKey(f.Text("ads", "", ""));
    (void)md::sdk::IsValidAudioAdsKey(f.Text("audio_ads", "", ""));
  } else if (name == "AdUnitIDs") {
    std::string error;
    if (Vastel::AdUnitID* ids = Vastel::AdUnitID::Load(Vastel::AdUnitID::kDefaultPath, &error)) {
      (void)ids->interstitialAdUnitId();
      (void)ids->rewardedAdUnitId();
      (void)ids->bannerAdUnitId();
    }
    Vastel::AdUnitID::UnloadAll();
  } else if (name == "ads") {
    const platform::SettingsFile f = platform::SettingsFile::Load("ads");
    (void)md::sdk::LocalAdsConfig::FromSettings(f);
    (void)f.NumberInRange("interstitial_interval_seconds", 30, 0, 3600);
  } else if (name == "audio_ads") {
    (void)md::sdk::LocalAudioAdsConfig::FromSettings(platform::SettingsFile::Load("audio_ads"));
  } else if (name == "VideoList") {
    std::string error;
    (void)Vastel::CPVideoList::Load("VideoList", &error);
  } else {
    std::fprintf(stderr, "settings_fuzz: no reader for '%s'\n", name.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  g_root = md::fuzz::ProcessScratch("settings_fuzz");
  std::error_code ec;
  fs::create_directories(g_root / "config", ec);
  // Clips named by the cross-promotion list resolve under the asset root.
  fs::create_directories(g_root / "assets", ec);
  fs::copy(fs::path(MD_SOURCE_DIR) / "assets" / "crosspromo", g_root / "assets" / "crosspromo",
           fs::copy_options::recursive, ec);
  md::Settings().assetRoot = g_root;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = MD_SETTINGS_NAME;
  md::fuzz::WriteInput(g_root / "config" / (name + ".json"), data, size);
  ReadWithTheGame(name);
  return 0;
}
