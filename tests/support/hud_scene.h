#pragma once
// The game scene loaded headless for the HUD and tutorial tests, on a fresh
// data directory, optionally with the ad manager and a local ad network whose
// rewarded videos always fill.
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "services/access/sunlog.h"
#include "services/ads/ad_unit_id.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/local_ads.h"
#include "support/services_fixture.h"
#include "support/test_ads.h"

namespace md::test {

class HudSceneTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The game's store checks its keys' kinds, as in the program.
    prefs.Open(dir, keys::kStoredKeys);
    Random::Seed(11);
    PlayOptions::Current().level = -1;
    Input::Reset();
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
  }
  void TearDown() override {
    ClearScene();
    Time::SetTimeScale(1);
    Input::Reset();
    sdk::SetAds(nullptr);
    sdk::SetAudioAds(nullptr);
    Vastel::Sunlog::Shutdown();
    ServicesTest::TearDown();
  }
  // Loads the game scene; with `ads`, an ad manager whose rewarded videos
  // load in 0.5 s and play for `videoSeconds`.
  void Load(bool ads = false, double videoSeconds = 1.0) {
    std::ifstream in(std::filesystem::path(MD_SOURCE_DIR) / "scenes" / "game.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    if (ads) {
      InstallTestAds({.initSeconds = 0.1,
                      .loadSeconds = 0.5,
                      .rewardedSeconds = videoSeconds,
                      .interstitialRevenue = 0.01});
      sdk::SetAudioAds(sdk::MakeLocalAudioAds({0.1, 1.0, 0.5, 1.0}));
      Vastel::AdUnitID::UnloadAll();
      doc["objects"].push_back(
          {{"name", "Ads"}, {"components", {{{"type", "AdsManager"}, {"delayPerAdType", 0.0}}}}});
    }
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(doc, "game.json", &err)) << err;
    Frame();
  }
  // The preference file as it is on disk now.
  nlohmann::json SavedPrefs() {
    std::ifstream in(prefs.file());
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
  }
  Object* Find(const std::string& path) { return engine.Find(path); }
  static bool Shown(const Object* o) { return o && o->activeInHierarchy(); }
};

}  // namespace md::test
