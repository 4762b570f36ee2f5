// The ad services on the local ad network: the staged set-up and its order
// byte, the load back-off, interstitial pacing on real time, the audio ad
// after odd dismissals, and the revenue events that reach analytics while
// the stage hub stops game time under an interstitial.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "game/stage/game_event_manager.h"
#include "services/access/sunlog.h"
#include "services/ads/ads_manager.h"
#include "services/ads/audio_ads_manager.h"
#include "services/ads/stand_in_screens.h"
#include "services/ads/time_interstitial_shower.h"
#include "services/analytics/custom_review_manager.h"
#include "services/analytics/events_manager.h"
#include "services/sdk/analytics.h"
#include "services/sdk/audio_ads.h"
#include "services/sdk/local_ads.h"
#include "services/sdk/review.h"
#include "support/services_fixture.h"
#include "support/test_ads.h"

namespace md {
namespace {

using nlohmann::json;

// One entry of the wrong kind must not cost the others: the banner keeps what a default-made
// config holds, while the rewarded entry beside it is still read as 0.25.
TEST(LocalAdsSettings, AFormatThatIsNotAnObjectIsReportedAndKeepsItsDefaults) {
  test::LogCapture log;
  const auto cfg = sdk::LocalAdsConfig::FromSettings(platform::SettingsFile::FromJson(
      {{"banner", 5}, {"rewarded", {{"fill_rate", 0.25}}}}, "ads.json"));
  EXPECT_TRUE(log.contains("ads.json: \"banner\" should be an object"))
      << "a wrong kind is not ignored silently";
  EXPECT_EQ(cfg.banner.fillRate, sdk::LocalAdsConfig{}.banner.fillRate);
  EXPECT_EQ(cfg.rewarded.fillRate, 0.25);
}

// The byte packs a two-bit code per slot, with the first slot in the lowest bits. 0x09 is binary
// 00 10 01: slot 0 holds 1 (interstitial), slot 1 holds 2 (rewarded) and slot 2 holds 0 (banner).
// Changing a code or the slot order changes these bytes, and with them the table.
TEST(AdLoadingOrder, ByteHoldsThreeFormatCodes) {
  using F = AdFormatCode;
  const struct {
    AdLoadingOrder order;
    uint8_t value;
    F first, second, third;
  } cases[] = {
      {AdLoadingOrder::Inter_Reward_Banner, 0x09, F::Interstitial, F::Rewarded, F::Banner},
      {AdLoadingOrder::Inter_Banner_Reward, 0x21, F::Interstitial, F::Banner, F::Rewarded},
      {AdLoadingOrder::Reward_Inter_Banner, 0x06, F::Rewarded, F::Interstitial, F::Banner},
      {AdLoadingOrder::Reward_Banner_Inter, 0x12, F::Rewarded, F::Banner, F::Interstitial},
      {AdLoadingOrder::Banner_Inter_Reward, 0x24, F::Banner, F::Interstitial, F::Rewarded},
      {AdLoadingOrder::Banner_Reward_Inter, 0x18, F::Banner, F::Rewarded, F::Interstitial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AdLoadingOrderName(c.order));
    EXPECT_EQ(sizeof(c.order), 1u);
    EXPECT_EQ(static_cast<uint8_t>(c.order), c.value);
    EXPECT_EQ(FormatAt(c.order, 0), c.first);
    EXPECT_EQ(FormatAt(c.order, 1), c.second);
    EXPECT_EQ(FormatAt(c.order, 2), c.third);
    EXPECT_EQ(ParseAdLoadingOrder(AdLoadingOrderName(c.order)), c.order);
    EXPECT_EQ(AdLoadingOrderFromValue(c.value), c.order);
  }
  // 0x2A is binary 10 10 10, the code 2 in all three slots. The code is valid by itself; the value
  // is refused because none of the six orders repeats a format.
  EXPECT_FALSE(AdLoadingOrderFromValue(0x2A).has_value());  // three interstitials: not a member
}

class AdsTest : public test::ServicesTest {
 protected:
  sdk::LocalAds* ads = nullptr;

  // A test may call this a second time to start over, as the set-up order test does per case, so
  // the steps here have to replace what is already there. The fixed seed makes random draws repeat
  // from run to run.
  void SetUp() override {
    test::ServicesTest::SetUp();
    Random::Seed(5);
    ads = test::InstallTestAds({.initSeconds = 0.5, .loadSeconds = 0.5});
    sdk::SetAudioAds(sdk::MakeLocalAudioAds({0.1, 1.0, 0.5, 1.0}));
    sdk::SetAnalytics(nullptr);
    // Ids loaded by an earlier test could otherwise serve a test that brings its own id file.
    Vastel::AdUnitID::UnloadAll();
  }
  void TearDown() override {
    // The scene goes first, while the SDKs its components use are still installed. The time scale
    // is reset because the stage hub holds it at 0 under an interstitial, and a failed test can
    // stop with one still up.
    ClearScene();
    Time::SetTimeScale(1);
    sdk::SetAds(nullptr);
    sdk::SetAudioAds(nullptr);
    sdk::SetAnalytics(nullptr);
    Vastel::Sunlog::Shutdown();
    test::ServicesTest::TearDown();
  }
  void Load(std::vector<json> objects) {
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(json{{"objects", objects}}, "ads.json", &err)) << err;
  }
  static json Obj(const char* name, json component) {
    return {{"name", name}, {"components", json::array({component})}};
  }
  // Runs frames until the SDK has started and the three formats are set up
  // and loaded (with the default 3 s pause: 6.5 s of game time).
  void UntilLoaded() {
    ASSERT_TRUE(FramesUntil([&] {
      return AdsManager::instance->IsInterstitialReady() &&
             AdsManager::instance->IsRewardedReady() && AdsManager::instance->isBannerCreated;
    }));
  }
};

// Samples the clock in the first frame where the SDK has started and in the first frame where each
// format has asked for a load, then compares the differences with 0, 3 and 6 s. The two orders
// differ in all three slots, so a fixed order cannot pass both.
TEST_F(AdsTest, FormatsAreSetUpInOrderWithThePauseBetween) {
  struct Case {
    const char* order;
    sdk::AdFormat first, second, third;
  };
  using A = sdk::AdFormat;
  for (const Case c : {Case{"Banner_Inter_Reward", A::kBanner, A::kInterstitial, A::kRewarded},
                       Case{"Reward_Banner_Inter", A::kRewarded, A::kBanner, A::kInterstitial}}) {
    SCOPED_TRACE(c.order);
    // gtest has already run SetUp once; the repeat installs fresh ads per case. With the old ones
    // the load counts would be above zero from the start, and the first sample would be wrong.
    SetUp();
    double initAt = -1;
    Load({Obj("Ads", {{"type", "AdsManager"}, {"adLoadingOrder", c.order}})});
    // -1 marks a format not seen yet. The index is int(f), so the three format values must be 0, 1
    // and 2.
    double firstLoad[3] = {-1, -1, -1};
    for (int i = 0; i < 60 * 8; ++i) {
      Frame();
      if (initAt < 0 && ads->IsInitialized()) initAt = Time::time();
      for (A f : {A::kBanner, A::kInterstitial, A::kRewarded}) {
        if (firstLoad[int(f)] < 0 && ads->loadRequests(f) > 0) firstLoad[int(f)] = Time::time();
      }
    }
    ASSERT_GE(initAt, 0);
    EXPECT_NEAR(firstLoad[int(c.first)] - initAt, 0.0, 1e-6);
    EXPECT_NEAR(firstLoad[int(c.second)] - initAt, 3.0, 1e-5);
    EXPECT_NEAR(firstLoad[int(c.third)] - initAt, 6.0, 1e-5);
    ClearScene();
  }
}

// With a fill rate of 0 each interstitial load fails, and with a load time of 0 it fails by the
// next frame, so the gaps between requests are the back-off delays plus one frame. Both are set
// before Load so that the first request meets them.
TEST_F(AdsTest, FailedLoadsBackOffAndALoadResetsTheDelay) {
  ads->config().interstitial.fillRate = 0;
  ads->config().interstitial.loadSeconds = 0;
  Load({Obj("Ads", {{"type", "AdsManager"}, {"adLoadingOrder", "Inter_Reward_Banner"}})});
  // Game times of the interstitial load requests.
  std::vector<double> loads;
  auto watch = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      while (int(loads.size()) < ads->loadRequests(sdk::AdFormat::kInterstitial))
        loads.push_back(Time::time());
    }
  };
  watch(60 * 16);  // set-up, then failures at about 0, 2, 6 and 14 s
  ASSERT_GE(loads.size(), 4u);
  // The failure of the latest request has arrived too, since the next retry is not due for about
  // another 14 s. The counter therefore equals the number of requests.
  EXPECT_EQ(AdsManager::instance->retryAttempt_IS, int(loads.size()));
  // Each failure arrives one frame after its request; the reload follows 2^n s later.
  const double frame = 1.0 / 60;
  // For n = 1, 2 and 3 the gaps are about 2.017, 4.017 and 8.017 s: the delay doubles, and the
  // extra frame is the wait for the failure to arrive.
  for (size_t n = 1; n < 4; ++n) {
    EXPECT_NEAR(loads[n] - loads[n - 1], std::pow(2.0, double(n)) + frame, 1e-5) << "retry " << n;
  }
  // The network fills again: the pending retry loads, the counter resets.
  ads->config().interstitial.fillRate = 1;
  // The fourth failure, near 14.6 s, set a delay of 16 s, so the pending retry falls near 30.6 s.
  // Another 20 s of frames run to 36 s and take it in.
  watch(60 * 20);
  ASSERT_TRUE(AdsManager::instance->IsInterstitialReady());
  EXPECT_EQ(AdsManager::instance->retryAttempt_IS, 0);
  // After a show the reload fails again: the first retry is 2 s once more.
  ads->config().interstitial.fillRate = 0;
  loads.clear();
  const int before = ads->loadRequests(sdk::AdFormat::kInterstitial);
  AdsManager::instance->ShowInterstitial("IS");
  std::vector<double> after;
  // The loop stops in the very frame of the second request, before its failure can arrive. That is
  // why the counter below reads 1, for the first failure alone, and not 2.
  for (int i = 0; i < 60 * 10 && after.size() < 2; ++i) {
    Frame();
    if (ads->loadRequests(sdk::AdFormat::kInterstitial) > before + int(after.size()))
      after.push_back(Time::time());
  }
  ASSERT_EQ(after.size(), 2u);
  // Had the counter gone on from 4, this delay would be 2^5 = 32 s, and the 10 s loop would have
  // ended with one entry.
  EXPECT_NEAR(after[1] - after[0], 2.0 + frame, 1e-5);
  EXPECT_EQ(AdsManager::instance->retryAttempt_IS, 1);
}

TEST_F(AdsTest, RewardedVideoCallbackRules) {
  Load({Obj("Ads", {{"type", "AdsManager"}})});
  // The callbacks add different amounts, so the total tells which ones ran: 1 and then 1001 means
  // the second and the fourth did, while the early 100 and the cut-off 10 did not.
  int rewards = 0;
  // Not ready yet: a load starts, the callback is never kept.
  Frame();
  AdsManager::instance->ShowRewardedVideo([&] { rewards += 100; }, "RV");
  UntilLoaded();
  Frames(60 * 20);
  EXPECT_EQ(rewards, 0);
  AdsManager::instance->ShowRewardedVideo([&] { ++rewards; }, "RV");
  ASSERT_TRUE(FramesUntil([&] { return rewards == 1; }));
  // Closed early: no reward; the next show replaces the kept callback.
  ASSERT_TRUE(FramesUntil([&] { return AdsManager::instance->IsRewardedReady(); }));
  // An attached overlay and a window make the ad act as if a player watches: it stays up until
  // closed. CloseAd after 60 frames, about one second, cuts it off before the reward is earned.
  // Both settings go back right after, since the last ad below has to end by itself.
  sdk::StandInOverlay::SetAttached(true);
  Settings().headless = false;
  AdsManager::instance->ShowRewardedVideo([&] { rewards += 10; }, "RV");
  Frames(60);
  ads->CloseAd();
  Settings().headless = true;
  sdk::StandInOverlay::SetAttached(false);
  ASSERT_TRUE(FramesUntil([&] { return AdsManager::instance->IsRewardedReady(); }));
  EXPECT_EQ(rewards, 1);
  AdsManager::instance->ShowRewardedVideo([&] { rewards += 1000; }, "RV");
  ASSERT_TRUE(FramesUntil([&] { return rewards == 1001; }));
}

TEST_F(AdsTest, BannerRequestedBeforeItExistsShowsWhenCreated) {
  Load({Obj("Ads", {{"type", "AdsManager"}, {"adLoadingOrder", "Inter_Reward_Banner"}})});
  Frame();
  // The banner is last in this order, so after one frame it does not exist and the call just notes
  // the wish in showBannerOnLoad, the same field a scene can set. Creating the banner then shows
  // it without a second call.
  AdsManager::instance->ShowBanner();
  EXPECT_TRUE(AdsManager::instance->showBannerOnLoad);
  EXPECT_FALSE(ads->banner().visible);
  UntilLoaded();
  ASSERT_TRUE(FramesUntil([&] { return ads->banner().visible; }));
  AdsManager::instance->HideBannder();
  EXPECT_FALSE(ads->banner().visible);
}

TEST_F(AdsTest, EmptyUnitIdsAreRefusedWithTheirMessage) {
  {
    std::ofstream(dir / "ids.json")
        << R"({"AOS_IS_AdUnitID": "is", "AOS_RV_AdUnitID": "", "AOS_BN_AdUnitID": ""})";
  }
  test::LogCapture log;
  Load({Obj("Ads", {{"type", "AdsManager"},
                    {"adUnitIDs", (dir / "ids.json").string()},
                    {"showBannerOnLoad", true}})});
  // Eight seconds take in all three set-up steps, the last due at 6.5 s. A count of one per
  // message also shows that a refused format is not tried again in that time.
  Frames(60 * 8);
  EXPECT_EQ(
      log.count("Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!"), 1);
  EXPECT_EQ(log.count("Trying to initialize <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!"),
            1);
  EXPECT_TRUE(AdsManager::instance->IsInterstitialReady());
  EXPECT_FALSE(ads->banner().visible);
}

// A setting that the scene itself gets wrong stops the load, unlike an unusable id file, which the
// load survives. The error must hold the setting's name so that it can be found in the scene.
TEST_F(AdsTest, BadSceneSettingsStopTheLoadWithTheirName) {
  const std::pair<json, const char*> cases[] = {
      {{{"type", "AdsManager"}, {"adLoadingOrder", "Banner_Banner_Banner"}}, "adLoadingOrder"},
      {{{"type", "AdsManager"}, {"adUnitIDs", 7}}, "adUnitIDs"},
  };
  for (auto& [component, what] : cases) {
    std::string err;
    EXPECT_FALSE(
        engine.LoadSceneFromJson(json{{"objects", {Obj("Ads", component)}}}, "ads.json", &err));
    EXPECT_NE(err.find(what), std::string::npos) << err;
  }
}

TEST_F(AdsTest, AnUnusableAdUnitIdFileSkipsTheAdsAndTheSceneLoads) {
  // The scene names the file, and the default file is just as unusable.
  Settings().assetRoot = dir;
  std::filesystem::create_directories(dir / "config");
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* fault;
  };
  for (const Case c : {Case{"missing", nullptr, "no such ad unit id file"},
                       Case{"broken", "{\"AOS_IS_AdUnitID\": ", "AdUnitIDs.json"},
                       Case{"typed", R"({"AOS_IS_AdUnitID": 12})", "should be a text"}}) {
    SCOPED_TRACE(c.name);
    // The loaded ids and the previous case's file both go, so a case cannot pass on what an
    // earlier one left. Removing a file that is not there is no error here.
    Vastel::AdUnitID::UnloadAll();
    std::filesystem::remove(dir / "config" / "AdUnitIDs.json");
    if (c.text) std::ofstream(dir / "config" / "AdUnitIDs.json") << c.text;
    test::LogCapture log;
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(
        json{{"objects",
              {Obj("Ads", {{"type", "AdsManager"}, {"adUnitIDs", "config/AdUnitIDs.json"}})}}},
        "ads.json", &err))
        << err;
    ASSERT_NE(AdsManager::instance, nullptr);
    EXPECT_TRUE(log.contains(c.fault));
    EXPECT_TRUE(log.contains("the ads are skipped"));
    Frames(60 * 8);
    EXPECT_FALSE(AdsManager::instance->IsInterstitialReady());
    EXPECT_FALSE(AdsManager::instance->IsRewardedReady());
    ClearScene();
  }
}

// The key is malformed, so the SDK does not start and both shows must end in a warning.
// ShowRewardedVideo gets a null callback, which it has to accept on this path.
TEST_F(AdsTest, ShowsWithoutTheSdkAreWarnedAbout) {
  test::ScopedEnv key("MULTIDROP_ADS_SDK_KEY", "too-short");
  test::LogCapture log;
  Load({Obj("Ads", {{"type", "AdsManager"}})});
  Frames(60);
  AdsManager::instance->ShowInterstitial("IS");
  AdsManager::instance->ShowRewardedVideo(nullptr, "RV");
  EXPECT_EQ(log.count("Please initialize MAX before you showing Interstitial Ad"), 1);
  EXPECT_EQ(log.count("Please initialize MAX before you showing Rewarded Ad"), 1);
  EXPECT_TRUE(log.contains("is not 86 URL-safe base64 characters"));
  EXPECT_FALSE(log.contains("too-short"));  // the key itself is never logged
}

// -- Pacing ----------------------------------------------------------------------------

TEST_F(AdsTest, IntervalMustBeStrictlyExceeded) {
  // The rule is elapsed > interval: 30.0 s against 30 is refused and 30.1 s passes. The steps are
  // single long frames, because a sum of sixtieths could land a hair off 30 and let rounding
  // decide the test.
  Load({Obj("Ads", {{"type", "AdsManager"}}),
        Obj("Pacer", {{"type", "TimeInterstitialShower"}, {"interval", 30}})});
  TimeInterstitialShower& pacer = *TimeInterstitialShower::instance;
  // Whole seconds on the virtual clock keep the differences exact.
  Frame(1.0);
  // The first frame stamps lastShown, so the first interstitial also waits a full interval,
  // counted from the start of the scene.
  EXPECT_DOUBLE_EQ(pacer.lastShown, 1.0);
  UntilLoaded();
  pacer.lastShown = Time::realTime();
  const double t0 = Time::realTime();
  Frame(30.0);
  ASSERT_DOUBLE_EQ(Time::realTime() - t0, 30.0);
  EXPECT_FALSE(pacer.CheckTimeAndShowInterstitial("IS"));
  EXPECT_FALSE(ads->card().showing);
  Frame(0.1);
  test::LogCapture log;
  EXPECT_TRUE(pacer.CheckTimeAndShowInterstitial("IS"));
  EXPECT_EQ(log.countPrefix("====Interval  30.1"), 1);
  EXPECT_DOUBLE_EQ(pacer.lastShown, t0);  // the check never moves the clock
  Frame();
  EXPECT_TRUE(ads->card().showing);
  // Dismissal restarts the clock, stamped with the time of its own frame.
  ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));
  EXPECT_DOUBLE_EQ(pacer.lastShown, Time::realTime());
  EXPECT_FALSE(pacer.CheckTimeAndShowInterstitial("IS"));
  Frame(30.0);
  EXPECT_FALSE(pacer.CheckTimeAndShowInterstitial("IS")) << "exactly 30 s after the dismissal";
  Frame(0.1);
  EXPECT_TRUE(pacer.CheckTimeAndShowInterstitial("IS"));
}

TEST_F(AdsTest, ThePacingIntervalComesFromTheAdsSettings) {
  // The shipped config/ads.json paces interstitials 30 s apart.
  Load({Obj("Ads", {{"type", "AdsManager"}}), Obj("Pacer", {{"type", "TimeInterstitialShower"}})});
  TimeInterstitialShower& pacer = *TimeInterstitialShower::instance;
  UntilLoaded();
  // The pacer has counted since its first frame. Loading took roughly 7 s, so 20 s more make about
  // 27, under 30, and the next 10 bring it to about 37.
  Frame(20.0);
  EXPECT_FALSE(pacer.CheckTimeAndShowInterstitial("IS")) << "paced, not every stage";
  Frame(10.0);
  EXPECT_TRUE(pacer.CheckTimeAndShowInterstitial("IS"));
  ClearScene();

  // Settings without the key: unpaced, and the log says so.
  Settings().assetRoot = dir;
  std::filesystem::create_directories(dir / "config");
  std::ofstream(dir / "config" / "ads.json") << R"({"init_seconds": 0.5})";
  test::LogCapture log;
  Load({Obj("Pacer", {{"type", "TimeInterstitialShower"}})});
  EXPECT_TRUE(
      log.contains("sets no \"interstitial_interval_seconds\"; interstitials are not paced"));
  EXPECT_EQ(TimeInterstitialShower::instance->interval, 0.f);
}

// A value outside 0..3600 is not clamped to the nearer end: 5000 gives 30, not 3600. A zero
// written in the file is accepted in silence, whereas an absent key gives the same 0 with a log
// line.
TEST_F(AdsTest, APacingIntervalOutOfRangeKeepsTheUsualPacing) {
  Settings().assetRoot = dir;
  std::filesystem::create_directories(dir / "config");
  struct Case {
    const char* value;
    float interval;
    const char* logged;  // what a line says, or "" for no line
  };
  const Case cases[] = {
      {"5000", 30,
       "ads.json: \"interstitial_interval_seconds\" = 5000 is outside 0..3600; using 30"},
      {"-1", 30, "ads.json: \"interstitial_interval_seconds\" = -1 is outside 0..3600; using 30"},
      {"\"soon\"", 30,
       "ads.json: \"interstitial_interval_seconds\" should be a number; using the default 30"},
      {"45", 45, ""},
      {"0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::ofstream(dir / "config" / "ads.json")
        << R"({"interstitial_interval_seconds": )" << c.value << "}";
    test::LogCapture log;
    Load({Obj("Pacer", {{"type", "TimeInterstitialShower"}})});
    EXPECT_EQ(TimeInterstitialShower::instance->interval, c.interval);
    if (*c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
    } else {
      EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
    }
    ClearScene();
  }
}

// A true result means that the interval has passed and a show was asked for, not that an ad
// appeared. The check leaves lastShown alone, so it goes on passing until an ad has really been
// seen.
TEST_F(AdsTest, PassingCheckWithoutAnAdOnlyLoads) {
  ads->config().interstitial.fillRate = 0;
  Load({Obj("Ads", {{"type", "AdsManager"}}),
        Obj("Pacer", {{"type", "TimeInterstitialShower"}, {"interval", 1}})});
  Frames(60 * 8);
  const double last = TimeInterstitialShower::instance->lastShown;
  // No frame runs between this count and the next one, so the back-off cannot add a request and
  // the extra one comes from the check itself.
  const int loads = ads->loadRequests(sdk::AdFormat::kInterstitial);
  EXPECT_TRUE(TimeInterstitialShower::instance->CheckTimeAndShowInterstitial("IS"));
  EXPECT_EQ(ads->loadRequests(sdk::AdFormat::kInterstitial), loads + 1);
  Frame();
  EXPECT_TRUE(TimeInterstitialShower::instance->CheckTimeAndShowInterstitial("IS"));
  EXPECT_EQ(TimeInterstitialShower::instance->lastShown, last);
}

TEST_F(AdsTest, RewardBlocksInterstitialsForTheInterval) {
  Load({Obj("Ads", {{"type", "AdsManager"}}),
        Obj("Pacer", {{"type", "TimeInterstitialShower"}, {"interval", 20}})});
  UntilLoaded();
  // Twenty seconds past loading the interval has already run out, so a check refused after the
  // reward can be due to the reward alone.
  Frames(60 * 20);
  bool rewarded = false;
  AdsManager::instance->ShowRewardedVideo([&] { rewarded = true; }, "RV");
  ASSERT_TRUE(FramesUntil([&] { return rewarded; }));
  const double t = Time::realTime();
  EXPECT_DOUBLE_EQ(TimeInterstitialShower::instance->lastShown, t);
  Frames(60 * 19);
  EXPECT_FALSE(TimeInterstitialShower::instance->CheckTimeAndShowInterstitial("IS"));
  // 19 s were refused. 61 frames add a second and one frame, about 20.017 s in all, as exactly 20
  // s would not pass.
  Frames(61);
  EXPECT_TRUE(TimeInterstitialShower::instance->CheckTimeAndShowInterstitial("IS"));
}

// -- The stage hub with the ads -------------------------------------------------------------

TEST_F(AdsTest, AudioAdFollowsDismissalsOneThreeFive) {
  Load({Obj("Hub", {{"type", "GameEventManager"}}), Obj("Ads", {{"type", "AdsManager"}}),
        Obj("Audio", {{"type", "AudioAdsManager"}})});
  UntilLoaded();
  Frames(60 * 3);  // the audio ad has loaded
  std::vector<int> shows;
  // Six dismissals give three odd and three even ones. Both counters rise at each of them, also
  // when no audio ad follows, so an uncounted or doubly counted dismissal would shift the pattern.
  for (int dismissal = 1; dismissal <= 6; ++dismissal) {
    ASSERT_TRUE(FramesUntil([&] { return AdsManager::instance->IsInterstitialReady(); }));
    AdsManager::instance->ShowInterstitial("IS");
    Frame();
    ASSERT_TRUE(ads->card().showing);
    EXPECT_TRUE(sdk::LocalAudioAdsCounts().muted) << "muted while the interstitial is on screen";
    const int before = sdk::LocalAudioAdsCounts().shows;
    ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));
    Frame();
    EXPECT_FALSE(sdk::LocalAudioAdsCounts().muted);
    if (sdk::LocalAudioAdsCounts().shows > before) shows.push_back(dismissal);
    EXPECT_EQ(AudioAdsManager::instance->adCount, dismissal);
    EXPECT_EQ(GameEventManager::instance->isCnt, dismissal);
    Frames(60 * 3);  // the audio ad plays out and the next one loads
  }
  EXPECT_EQ(shows, (std::vector<int>{1, 3, 5}));
}

TEST_F(AdsTest, OneImpressionPerAdAndGameTimeStopsUnderTheInterstitial) {
  Load({Obj("Events", {{"type", "EventsManager"}}), Obj("Hub", {{"type", "GameEventManager"}}),
        Obj("Ads", {{"type", "AdsManager"}})});
  UntilLoaded();
  ASSERT_TRUE(EventsManager::instance->isReady());

  // Interstitial: game time stands still until it is dismissed.
  AdsManager::instance->ShowInterstitial("IS");
  Frame();
  ASSERT_TRUE(ads->card().showing);
  EXPECT_EQ(Time::timeScale(), 0.f);
  const double gameTime = Time::time();
  const double realTime = Time::realTime();
  Frames(60 * 2);
  EXPECT_EQ(Time::time(), gameTime);
  EXPECT_GT(Time::realTime(), realTime + 1.9);
  // The card goes away by itself although game time stands still, so its length must be counted in
  // real time; on game time it could not end.
  ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));
  EXPECT_EQ(Time::timeScale(), 1.f);
  Frame();
  EXPECT_GT(Time::time(), gameTime);

  bool rewarded = false;
  AdsManager::instance->ShowRewardedVideo([&] { rewarded = true; }, "RV");
  ASSERT_TRUE(FramesUntil([&] { return rewarded; }));
  AdsManager::instance->ShowBanner();
  Frames(10);

  // The file holds one JSON object per line. ordered_json keeps the keys as written, so the
  // comparison of names below also checks their order.
  std::vector<nlohmann::ordered_json> impressions;
  std::ifstream in(dir / "analytics.jsonl");
  for (std::string line; std::getline(in, line);) {
    auto e = nlohmann::ordered_json::parse(line);
    if (e["name"] == "ad_impression") impressions.push_back(e["params"]);
  }
  ASSERT_EQ(impressions.size(), 3u);
  const struct {
    const char* format;
    const char* placement;  // nullptr: absent
    double value;
  } want[] = {
      {"Interstitial", "IS", 0.012}, {"Rewarded Video", "RV", 0.03}, {"Banner", nullptr, 0.0006}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].format);
    const auto& p = impressions[i];
    std::vector<std::string> names;
    for (auto& [k, v] : p.items()) names.push_back(k);
    std::vector<std::string> expected = {"ad_platform",  "ad_source", "ad_format",
                                         "ad_placement", "currency",  "value"};
    // Position 3 is ad_placement. The banner has no placement, and the key must then be left out,
    // not written empty.
    if (!want[i].placement) expected.erase(expected.begin() + 3);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(p["ad_platform"], "MAX");
    EXPECT_EQ(p["ad_source"], "AppLovin");
    EXPECT_EQ(p["ad_format"], want[i].format);
    if (want[i].placement) {
      EXPECT_EQ(p["ad_placement"], want[i].placement);
    }
    EXPECT_EQ(p["currency"], "USD");
    EXPECT_DOUBLE_EQ(p["value"].get<double>(), want[i].value);
  }
}

// The second managers remove just their own component in favour of the first, so whatever else
// sits on their objects lives on. With EventsManager the whole object goes.
TEST_F(AdsTest, LaterManagersRemoveThemselves) {
  Load({Obj("Ads", {{"type", "AdsManager"}}), Obj("Ads2", {{"type", "AdsManager"}}),
        Obj("Pacer", {{"type", "TimeInterstitialShower"}}),
        Obj("Pacer2", {{"type", "TimeInterstitialShower"}}),
        Obj("Audio", {{"type", "AudioAdsManager"}}), Obj("Audio2", {{"type", "AudioAdsManager"}})});
  Frame();
  for (const char* name : {"/Ads2", "/Pacer2", "/Audio2"})
    ASSERT_NE(engine.Find(name), nullptr) << name;  // objects stay
  EXPECT_EQ(engine.Find("/Ads2")->GetComponent<AdsManager>(), nullptr);
  EXPECT_EQ(engine.Find("/Pacer2")->GetComponent<TimeInterstitialShower>(), nullptr);
  EXPECT_EQ(engine.Find("/Audio2")->GetComponent<AudioAdsManager>(), nullptr);
  EXPECT_EQ(AdsManager::instance, engine.Find("/Ads")->GetComponent<AdsManager>());
}

}  // namespace
}  // namespace md

// -- The stand-ins' screens in a window ------------------------------------------------------

namespace md {
namespace {

// With headless off, an attached overlay makes an ad wait for a player. TearDown sets it back
// before the base cleans up.
class ScreensTest : public AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    Settings().headless = false;
  }
  void TearDown() override {
    Settings().headless = true;
    AdsTest::TearDown();
  }
};

TEST_F(ScreensTest, AdCardWaitsForTheCloseButton) {
  StandInScreens* screens = StandInScreens::Create();
  ASSERT_NE(screens, nullptr);
  EXPECT_TRUE(sdk::StandInOverlay::attached());
  Load({Obj("Events", {{"type", "EventsManager"}}), Obj("Hub", {{"type", "GameEventManager"}}),
        Obj("Ads", {{"type", "AdsManager"}, {"showBannerOnLoad", true}})});
  UntilLoaded();
  Frame();
  Object* banner = engine.Find("/[StandInScreens]/Banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->activeSelf());

  AdsManager::instance->ShowInterstitial("IS");
  Frames(2);
  Object* card = engine.Find("/[StandInScreens]/AdCard");
  Object* close = engine.Find("/[StandInScreens]/AdCard/Close");
  ASSERT_TRUE(card && close);
  EXPECT_TRUE(card->activeSelf());
  EXPECT_FALSE(close->activeSelf());
  EXPECT_EQ(engine.Find("/[StandInScreens]/AdCard/Countdown")->GetComponent<Text>()->text, "5");
  // The countdown began at 5, so six seconds of frames pass it. Close, hidden until then, comes
  // up, but the card and the stopped game time hold until it is clicked.
  Frames(60 * 6);  // past its length: a player is there, so it waits
  EXPECT_TRUE(ads->card().showing);
  EXPECT_EQ(Time::timeScale(), 0.f);
  EXPECT_TRUE(close->activeSelf());
  close->GetComponent<Button>()->Click();
  Frames(2);
  EXPECT_FALSE(card->activeSelf());
  EXPECT_EQ(Time::timeScale(), 1.f);
  // Detached again so that ads in later tests can end by themselves.
  sdk::StandInOverlay::SetAttached(false);
}

TEST_F(ScreensTest, ReviewCardTakesTheAnswer) {
  StandInScreens::Create();
  sdk::LocalReviewCounts() = {};
  Load({Obj("Review", {{"type", "CustomReviewManager"}})});
  Frame();
  CustomReviewManager::instance->StoreReview();
  Frames(3);
  Object* card = engine.Find("/[StandInScreens]/ReviewCard");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->activeSelf());
  // Declining counts as an answer: the stars stay 0 and the requireRate routine ends instead of
  // waiting on.
  engine.Find("/[StandInScreens]/ReviewCard/Panel/NotNow")->GetComponent<Button>()->Click();
  Frames(3);
  EXPECT_FALSE(card->activeSelf());
  EXPECT_EQ(sdk::LocalReviewCounts().lastStars, 0);
  EXPECT_FALSE(CustomReviewManager::instance->IsRoutineRunning("requireRate"));
  sdk::StandInOverlay::SetAttached(false);
}

}  // namespace
}  // namespace md
