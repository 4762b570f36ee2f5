// The boot scene as shipped: the splash (its picture and the wordmark on it)
// fades in, holds and fades out over 2.57 s while the game scene loads, the game scene takes over
// once with one copy of each manager, and the splash canvas fades away over it. The ad test panel
// is there only in developer runs, and its buttons do what the operations they call do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_manager.h"
#include "services/access/sunlog.h"
#include "services/ads/ads_manager.h"
#include "services/ads/time_interstitial_shower.h"
#include "services/analytics/events_manager.h"
#include "services/sdk/analytics.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/local_ads.h"
#include "support/services_fixture.h"
#include "support/test_ads.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// Counts the scenes that became active, by name.
struct Activations : EngineModule {
  std::map<std::string, int> count;
  void SceneActivated(Scene& s) override { ++count[s.name()]; }
};

class BootSceneTest : public test::ServicesTest {
 protected:
  sdk::LocalAds* ads = nullptr;
  Activations activations;

  void SetUp() override {
    test::ServicesTest::SetUp();
    Random::Seed(3);
    Settings().devPanel = false;
    PlayOptions::Current().level = -1;
    ads = test::InstallTestAds({});
    sdk::SetAudioAds(sdk::MakeLocalAudioAds({0.1, 1.0, 0.5, 1.0}));
    sdk::SetAnalytics(nullptr);
    engine.SetScenesDir(fs::path(MD_SOURCE_DIR) / "scenes");
    engine.AddModule(&activations);
  }
  void LoadBoot() {
    std::string err;
    ASSERT_TRUE(engine.LoadSceneNow("boot", &err)) << err;
  }
  void TearDown() override {
    engine.RemoveModule(&activations);
    ClearScene();
    Settings().devPanel = false;
    sdk::SetAds(nullptr);
    sdk::SetAudioAds(nullptr);
    sdk::SetAnalytics(nullptr);
    Vastel::Sunlog::Shutdown();
    test::ServicesTest::TearDown();
  }
  std::string SceneName() const { return engine.activeScene() ? engine.activeScene()->name() : ""; }
  int EventLines(const std::string& name, const std::string& stage) {
    int n = 0;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
      const auto e = nlohmann::json::parse(line);
      n += e["name"] == name && e["params"].value("Stage", "") == stage;
    }
    return n;
  }
};

TEST_F(BootSceneTest, SplashTimingThenTheGameTakesOverOnce) {
  LoadBoot();
  Image* splash = engine.Find("/SplashCanvas/Splash")->GetComponent<Image>();
  CanvasGroup* group = engine.Find("/SplashCanvas")->GetComponent<CanvasGroup>();
  const std::weak_ptr<void> canvasAlive = group->gameObject()->life();
  // What else the canvas draws (the wordmark): it fades with the picture.
  std::vector<Graphic*> marks;
  group->gameObject()->GetComponentsInChildren<Graphic>(marks, true);
  marks.erase(std::remove(marks.begin(), marks.end(), splash), marks.end());
  ASSERT_FALSE(marks.empty());
  struct Sample {
    double t;
    std::string scene;
    float splash = -1, group = -1, brightestMark = -1;
  };
  std::vector<Sample> samples;
  std::set<GameEventManager*> hubs;
  std::set<StageManager*> stages;
  std::set<UIManager*> huds;
  while (engine.realTime() < 4.0) {
    Frame();
    Sample s{engine.realTime(), SceneName()};
    if (!canvasAlive.expired()) {
      s.splash = splash->color.a;
      s.group = group->alpha;
      for (Graphic* g : marks) s.brightestMark = std::max(s.brightestMark, g->color.a);
    }
    samples.push_back(s);
    if (GameEventManager::instance) hubs.insert(GameEventManager::instance);
    if (StageManager::instance) stages.insert(StageManager::instance);
    if (UIManager::instance) huds.insert(UIManager::instance);
  }
  auto at = [&](double t) -> const Sample& {
    for (auto& s : samples) {
      if (s.t + 1e-9 >= t) return s;
    }
    return samples.back();
  };
  double switchAt = -1;
  for (auto& s : samples) {
    if (s.scene == "game") {
      switchAt = s.t;
      break;
    }
    ASSERT_EQ(s.scene, "boot") << s.t;
  }
  // In over 0.66 s after a 0.25 s wait, 1 s of hold, out over 0.66 s.
  EXPECT_EQ(at(0.2).splash, 0.f);
  EXPECT_NEAR(at(0.25 + 0.33).splash, 0.5f, 0.05f);
  for (double t : {0.95, 1.4, 1.85}) EXPECT_EQ(at(t).splash, 1.f) << t;
  EXPECT_NEAR(at(1.91 + 0.33).splash, 0.5f, 0.05f);
  EXPECT_NEAR(at(2.5).splash, 0.f, 0.15f);
  for (double t : {0.2, 0.58, 1.4, 2.24, 2.5})
    EXPECT_FLOAT_EQ(at(t).brightestMark, at(t).splash) << "the wordmark with the picture at " << t;
  // The game scene takes over at 2.57 s...
  EXPECT_NEAR(switchAt, 2.57, 2.5 / 60);
  for (auto& s : samples) {
    if (s.t >= switchAt) {
      EXPECT_EQ(s.scene, "game") << s.t;
    }
  }
  // ...under the splash canvas, which fades out over its first 0.66 s and goes.
  EXPECT_EQ(at(switchAt - 0.1).group, 1.f);
  EXPECT_EQ(at(switchAt).brightestMark, 0.f) << "nothing of the splash is left over the game";
  EXPECT_NEAR(at(switchAt + 0.33).group, 0.5f, 0.06f);
  EXPECT_GE(at(switchAt + 0.5).group, 0.f);
  EXPECT_EQ(at(switchAt + 0.66 + 3.0 / 60).group, -1.f);
  EXPECT_TRUE(canvasAlive.expired());
  // Activated once, each manager woken once and alone.
  EXPECT_EQ(activations.count["game"], 1);
  EXPECT_EQ(hubs.size(), 1u);
  EXPECT_EQ(stages.size(), 1u);
  EXPECT_EQ(huds.size(), 1u);
  EXPECT_EQ(engine.FindObjectsOfType<GameEventManager>().size(), 1u);
  EXPECT_EQ(engine.FindObjectsOfType<AdsManager>().size(), 1u);
  // A normal run has no test panel.
  EXPECT_EQ(engine.Find("/AdTestPanel"), nullptr);
}

TEST_F(BootSceneTest, LoadedAgainDuringTheSplashTheBootStartsAnew) {
  LoadBoot();
  RunFor(1.0);
  LoadBoot();
  const double again = engine.realTime();
  ASSERT_TRUE(FramesUntil([&] { return SceneName() == "game"; }, 400));
  EXPECT_NEAR(engine.realTime() - again, 2.57, 2.5 / 60);
  RunFor(2.0);
  EXPECT_EQ(activations.count["game"], 1);
  EXPECT_EQ(engine.FindObjectsOfType<GameEventManager>().size(), 1u);
  // Both splash canvases have faded and gone.
  EXPECT_EQ(engine.FindObjectsOfType<CanvasGroup>(true).size(), 0u);
}

TEST_F(BootSceneTest, TestPanelOnlyWithTheFlagAndItsButtonsCallThrough) {
  Settings().devPanel = true;
  LoadBoot();
  Frame();
  ASSERT_NE(engine.Find("/AdTestPanel"), nullptr);
  // It stays over the game scene.
  ASSERT_TRUE(FramesUntil([&] {
    return SceneName() == "game" && AdsManager::instance &&
           AdsManager::instance->IsRewardedReady() && AdsManager::instance->isBannerCreated &&
           EventsManager::instance && EventsManager::instance->isReady();
  }));
  auto press = [&](const char* name) {
    engine.Find(std::string("/AdTestPanel/") + name)->GetComponent<Button>()->Click();
  };

  // IS: the pacing check decides, exactly as when the game asks.
  TimeInterstitialShower& pacer = *TimeInterstitialShower::instance;
  pacer.interval = 30;
  pacer.lastShown = Time::realTime() - 29;
  {
    test::LogCapture log;
    press("ISBtn");
    EXPECT_EQ(log.countPrefix("====Interval"), 0);
  }
  pacer.lastShown = Time::realTime() - 31;
  {
    test::LogCapture log;
    press("ISBtn");
    EXPECT_EQ(log.countPrefix("====Interval  31"), 1);
  }
  Frame();
  EXPECT_TRUE(ads->card().showing);
  EXPECT_EQ(ads->card().format, sdk::AdFormat::kInterstitial);
  ads->CloseAd();
  ASSERT_TRUE(
      FramesUntil([&] { return !ads->card().showing && AdsManager::instance->IsRewardedReady(); }));

  // RV: a rewarded video with the "RV" placement.
  press("RVBtn");
  Frame();
  EXPECT_TRUE(ads->card().showing);
  EXPECT_EQ(ads->card().format, sdk::AdFormat::kRewarded);
  ads->CloseAd();
  ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));

  // Banner.
  press("BannerBtn");
  ASSERT_TRUE(FramesUntil([&] { return ads->banner().visible; }, 120));

  // Try and Clear: the analytics events of the stage number bound to them.
  const int tries = EventLines("Try", "Stage 1"), clears = EventLines("Clear", "Stage 1");
  press("TryBtn");
  press("ClearBtn");
  EXPECT_EQ(EventLines("Try", "Stage 1"), tries + 1);
  EXPECT_EQ(EventLines("Clear", "Stage 1"), clears + 1);
}

}  // namespace
}  // namespace md
