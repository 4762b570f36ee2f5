// The rewarded bonus: the zone table, the tap without a video, the reward's
// payout, the next button's return, and a reset while the request waits.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/ui/graphic.h"
#include "game/hud/rv_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "services/ads/ads_manager.h"
#include "support/hud_scene.h"

namespace md {
namespace {

TEST(RVZones, ExactBoundsOfEachGauge) {
  struct Case {
    int gauge;
    float z;
    int mul;
  };
  const Case cases[] = {
      // Gauge 0: x3 up to and including 90, x5 from 331.
      {0, 0, 3},
      {0, 13.99f, 3},
      {0, 14, 3},
      {0, 46, 3},
      {0, 90, 3},
      {0, 90.01f, 2},
      {0, 180, 2},
      {0, 269.99f, 2},
      {0, 270, 2},
      {0, 330.99f, 2},
      {0, 331, 5},
      {0, 346.99f, 5},
      {0, 347, 5},
      {0, 360, 5},
      // Gauge 1: x5 from 315 to below 347.
      {1, 13.99f, 3},
      {1, 14, 3},
      {1, 31.99f, 3},
      {1, 32, 2},
      {1, 46, 2},
      {1, 90, 2},
      {1, 270, 3},
      {1, 314.99f, 3},
      {1, 315, 5},
      {1, 330, 5},
      {1, 331, 5},
      {1, 346.99f, 5},
      {1, 347, 3},
      {1, 360, 3},
      // Gauge 2: x5 from 14 to below 46.
      {2, 13.99f, 3},
      {2, 14, 5},
      {2, 30, 5},
      {2, 45.99f, 5},
      {2, 46, 3},
      {2, 90, 3},
      {2, 90.5f, 2},
      {2, 270, 2},
      {2, 329.99f, 2},
      {2, 330, 3},
      {2, 331, 3},
      {2, 359, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RVManager::ZoneValue(c.gauge, c.z), c.mul) << "gauge " << c.gauge << " at " << c.z;
  }
}

class RewardedBonusTest : public test::HudSceneTest {
 protected:
  RVManager* rv() { return RVManager::instance; }
  UIManager* hud() { return UIManager::instance; }
  float ArrowZ() { return rv()->arrow->transform().localEulerAngles().z; }
  // The clear screen offers the bonus: its button shows and the arrow swings.
  void OfferBonus() {
    hud()->isClear = true;  // only a cleared stage offers it
    hud()->rvGetBtn->SetActive(true);
    rv()->RVMove();
  }
};

TEST_F(RewardedBonusTest, ATapWithoutAVideoUsesUpTheButton) {
  Load(false);
  OfferBonus();
  RunFor(0.3);
  rv()->GetRVBtn();
  EXPECT_TRUE(rv()->isClick);
  EXPECT_FALSE(rv()->IsRoutineRunning("RVDelay"));
  EXPECT_TRUE(Shown(hud()->rvGetBtn));  // nothing else happens: the button stays
  const float z = ArrowZ();
  RunFor(0.2);
  EXPECT_NE(ArrowZ(), z) << "the arrow goes on swinging";
  // Later taps do nothing until the reset, even with the swing still running.
  rv()->GetRVBtn();
  EXPECT_FALSE(rv()->IsRoutineRunning("RVDelay"));
  EXPECT_EQ(rv()->GetCoinMulValue(), 2);
}

TEST_F(RewardedBonusTest, TheRewardPaysTheStageCoinsTimesTheZone) {
  Load(true, 1.0);
  ASSERT_TRUE(FramesUntil([] { return AdsManager::instance->IsRewardedReady(); }));
  const int before = hud()->GetCoinCnt();
  hud()->coinCnt = 4;
  OfferBonus();
  rv()->gaugeNum = 2;
  Frame();
  // The arrow stands at 30 degrees when the player takes the bonus: gauge 2's x5.
  rv()->arrow->transform().SetLocalEulerAngles({0, 0, 30});
  rv()->GetRVBtn();
  EXPECT_EQ(rv()->GetCoinMulValue(), 5);
  EXPECT_FALSE(Shown(hud()->rvGetBtn));
  EXPECT_FALSE(Shown(hud()->nextBtn));
  const float stopped = ArrowZ();
  RunFor(0.4);
  EXPECT_NEAR(ArrowZ(), stopped, 1e-3) << "the arrow stands still on its zone";
  ASSERT_TRUE(FramesUntil([&] { return hud()->GetCoinCnt() == before + 20; }));
  // Paid and reset: the gauge hides and the next button does not come back.
  EXPECT_EQ(rv()->GetCoinMulValue(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Shown(rv()->gameObject()->child(i)));
  RunFor(3.5);
  EXPECT_FALSE(Shown(hud()->nextBtn));
}

// What the bonus gives stands on its button: the stage's coins times the
// zone under the arrow, changing with a tick as the arrow passes into another
// zone, and staying on the zone it stops on.
TEST_F(RewardedBonusTest, TheButtonShowsTheCoinsOfTheZoneUnderTheArrowAndTicks) {
  Load(true, 1.0);
  ASSERT_TRUE(FramesUntil([] { return AdsManager::instance->IsRewardedReady(); }));
  Audio::ResetCounts();
  hud()->coinCnt = 4;
  OfferBonus();
  Text* label = rv()->rewardText;
  ASSERT_NE(label, nullptr);
  int changes = 0, last = 0;
  for (int f = 0; f < 120; ++f) {
    Frame();
    const int mul = rv()->CurrentZoneValue();
    EXPECT_EQ(label->text, "GET " + std::to_string(4 * mul) + " COINS") << "frame " << f;
    if (last && mul != last) ++changes;
    last = mul;
  }
  EXPECT_GE(changes, 2) << "a swing crosses zones";
  EXPECT_GE(Audio::PlayCount("GaugeTick"), 2);
  EXPECT_LE(Audio::PlayCount("GaugeTick"), changes);
  rv()->gaugeNum = 2;
  rv()->arrow->transform().SetLocalEulerAngles({0, 0, 30});
  rv()->GetRVBtn();
  EXPECT_EQ(label->text, "GET 20 COINS");
  EXPECT_EQ(Audio::PlayCount("GaugeStop"), 1);
}

TEST_F(RewardedBonusTest, WithoutARewardTheNextButtonGrowsBack3sAfterTheRequest) {
  Load(true, 20.0);  // a long video: no reward within the wait
  ASSERT_TRUE(FramesUntil([] { return AdsManager::instance->IsRewardedReady(); }));
  GameEventManager::instance->resetStage.Invoke();  // leaves the next button at scale 0
  OfferBonus();
  Frame();
  rv()->GetRVBtn();
  RunFor(0.5 + 2.9);
  EXPECT_FALSE(Shown(hud()->nextBtn));
  RunFor(0.2);
  ASSERT_TRUE(Shown(hud()->nextBtn));
  const float early = hud()->nextBtn->transform().localScale().x;
  RunFor(0.6);
  EXPECT_LT(early, 0.9f);
  EXPECT_NEAR(hud()->nextBtn->transform().localScale().x, 1.f, 1e-4);
}

TEST_F(RewardedBonusTest, AResetWhileTheRequestWaitsStopsItAndRestsTheArrow) {
  Load(true, 1.0);
  ASSERT_TRUE(FramesUntil([] { return AdsManager::instance->IsRewardedReady(); }));
  const float rest = ArrowZ();
  const int before = hud()->GetCoinCnt();
  hud()->coinCnt = 3;
  OfferBonus();
  RunFor(0.3);
  rv()->GetRVBtn();
  ASSERT_TRUE(rv()->IsRoutineRunning("RVDelay"));
  RunFor(0.2);  // the request has not gone out yet
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FALSE(rv()->IsRoutineRunning("RVDelay"));
  EXPECT_NEAR(ArrowZ(), rest, 1e-3);
  EXPECT_EQ(rv()->GetCoinMulValue(), 2);
  EXPECT_FALSE(rv()->isClick);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Shown(rv()->gameObject()->child(i)));
  // Neither the video nor the next button's return follows.
  RunFor(5);
  EXPECT_FALSE(Shown(hud()->nextBtn));
  EXPECT_EQ(hud()->GetCoinCnt(), before);
}

}  // namespace
}  // namespace md
