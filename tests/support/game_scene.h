#pragma once
// The real game scene for HUD and stage-end tests, optionally with the ad
// services that the boot scene normally brings (the local ad network with
// interstitials always filled, and a pacer that never holds one back), on a
// fresh data directory. Nobody touches the launcher, so the balls stay in
// the box: the tests raise the stage ends themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "services/access/sunlog.h"
#include "services/ads/ads_manager.h"
#include "services/sdk/analytics.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/local_ads.h"
#include "support/services_fixture.h"
#include "support/test_ads.h"

namespace md::test {

class GameSceneTest : public ServicesTest {
 protected:
  sdk::LocalAds* ads = nullptr;

  void SetUp() override {
    ServicesTest::SetUp();
    // The game's store checks its keys' kinds, as in the program.
    prefs.Open(dir, keys::kStoredKeys);
    Random::Seed(7);
    PlayOptions::Current().level = -1;
    PlayOptions::Current().stages = 0;
    PlayOptions::Current().reportPath.clear();
    Input::Reset();
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    ads = InstallTestAds({.interstitialSeconds = 3.0, .rewardedSeconds = 5.0});
    sdk::SetAudioAds(nullptr);
    sdk::SetAnalytics(nullptr);
  }
  void TearDown() override {
    ClearScene();
    Time::SetTimeScale(1);
    PlayOptions::Current().stages = 0;
    PlayOptions::Current().reportPath.clear();
    sdk::SetAds(nullptr);
    Vastel::Sunlog::Shutdown();
    ServicesTest::TearDown();
  }

  // Loads the game scene at `level`; with `withAds` the ad manager and the
  // pacer join it, and the call returns once an interstitial is ready.
  void Load(int level, bool withAds = false) {
    prefs.SetInt("BallStageLevel", level);
    LoadAsStored(withAds);
  }
  // The same at the stored level, as a start of the program does.
  void LoadAsStored(bool withAds = false) {
    std::ifstream in(std::filesystem::path(MD_SOURCE_DIR) / "scenes/game.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    if (withAds) {
      doc["objects"].push_back(
          {{"name", "Ads"},
           {"components", {{{"type", "AdsManager"}, {"adLoadingOrder", "Inter_Reward_Banner"}}}}});
      doc["objects"].push_back(
          {{"name", "Pacer"},
           {"components", {{{"type", "TimeInterstitialShower"}, {"interval", 0}}}}});
    }
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(doc, "game.json", &err)) << err;
    Frame();
    if (withAds) {
      ASSERT_TRUE(FramesUntil([] { return AdsManager::instance->IsInterstitialReady(); }));
    }
  }

  UIManager& hud() { return *UIManager::instance; }
  int level() { return StageManager::instance->GetStageLevel(); }

  // `balls` balls arrive in the goal, one at a time.
  void Fill(int balls) {
    hud().GoalUIOn();
    for (int i = 0; i < balls; ++i) hud().AddFillCount();
  }
  // The goal cup's clear, after `balls` arrivals.
  void Clear(int balls) {
    Fill(balls);
    GameEventManager::instance->OnClearStage();
  }
  bool Shown(Object* o) { return o && o->activeInHierarchy(); }
  // The ranking animation ends, then the next button waits its 1.5 s.
  bool UntilNextShown() {
    return FramesUntil([&] { return Shown(hud().nextBtn); }, 60 * 6);
  }
  // A finger press and release on a HUD element, as a player taps it.
  void Tap(Object* element) {
    const glm::vec2 at = element->GetComponent<RectTransform>()->ScreenPosition();
    Input::InjectPointer(true, at);
    Frame();
    Input::InjectPointer(false, at);
    Frame();
  }
  // What the preference file on disk holds (-1 when the key is not there).
  int Stored(const std::string& key) {
    std::ifstream in(prefs.file());
    if (!in) return -1;
    const nlohmann::json j = nlohmann::json::parse(in);
    return j.contains(key) ? j[key].get<int>() : -1;
  }
  int FlyingCoins() {
    int n = 0;
    for (Object* c : hud().actionCoinSet) n += Shown(c);
    return n;
  }
};

}  // namespace md::test
