// The HUD on the game scene: the goal fill count and its weighting, the coin
// marks, the payout (coins at once, coins flying, the balance saved when it
// starts), the next button with and without an interstitial, a failure's
// interstitial, a reset while the next button waits, the sound switch, the
// stats figures across a scene's unload.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/render/screen.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/hud/ranking_manager.h"
#include "game/tutorial/tutorial_manager.h"
#include "support/game_scene.h"

namespace md {
namespace {

class HudTest : public test::GameSceneTest {
 protected:
  static float KnobX(Object* sw) {
    return sw->child(1)->GetComponent<RectTransform>()->GetAnchoredPosition().x;
  }
};

TEST_F(HudTest, FillCountWeighsEveryBallAfterTheOverCount) {
  Load(0);
  hud().SetOverStartCnt(300);
  hud().SetAddValue(4);
  hud().GoalUIOn();
  EXPECT_EQ(hud().countFillText->text, "0 / 50") << "the first goal ball shows the text";
  EXPECT_TRUE(Shown(hud().countFill->gameObject()));
  std::vector<int> counts;
  std::vector<float> bar;
  for (int ball = 1; ball <= 302; ++ball) {
    hud().AddFillCount();
    counts.push_back(hud().fillCnt);
    bar.push_back(hud().countFill->fillAmount);
    if (ball == 1) {
      EXPECT_EQ(hud().countFillText->text, "1 / 50");
    }
  }
  for (int ball = 1; ball <= 300; ++ball) ASSERT_EQ(counts[ball - 1], ball) << "ball " << ball;
  EXPECT_EQ(counts[300], 304);
  EXPECT_EQ(counts[301], 308);
  EXPECT_EQ(hud().countFillText->text, "308 / 50");
  // The bar says what the text says: "25 / 50" is half full, "50 / 50" full, and it stays full.
  EXPECT_FLOAT_EQ(bar[24], 0.5f);
  EXPECT_LT(bar[48], 1.f);
  EXPECT_FLOAT_EQ(bar[49], 1.f);
  EXPECT_FLOAT_EQ(bar[84], 1.f) << "85 / 50";
  EXPECT_FLOAT_EQ(bar.back(), 1.f);
}

TEST_F(HudTest, TheOverCountWeightEndsWithItsStage) {
  Load(0);
  // A last gate started the over-count at 300 live balls and thinned its release.
  hud().SetOverStartCnt(300);
  hud().SetAddValue(2);
  Fill(310);
  ASSERT_EQ(hud().fillCnt, 320);
  // The next stage, or the retry, has no over-count: every ball weighs one.
  GameEventManager::instance->resetStage.Invoke();
  Fill(330);
  EXPECT_EQ(hud().fillCnt, 330);
  EXPECT_EQ(hud().countFillText->text, "330 / 50");
}

TEST_F(HudTest, TheCrossPromotionTileShowsOnlyWhileNoStageIsInPlay) {
  Load(0);
  Object* cp = hud().cpUI;
  Object* tile = cp->child(0);
  auto tapOpensStore = [&] {
    test::LogCapture log;
    Tap(tile);
    for (const std::string& l : log.lines()) {
      if (l.find("cross-promotion: opening") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(Shown(cp)) << "the first start screen";
  RunFor(1.2);  // the box is armed
  // The first press on the course starts the drag: play begins.
  Input::InjectPointer(true, {270, 300});
  Frame();
  EXPECT_FALSE(Shown(cp));
  Input::InjectPointer(false, {270, 300});
  Frame();
  EXPECT_FALSE(tapOpensStore()) << "a tap during play, where the tile was";
  GameEventManager::instance->resetStage.Invoke();
  Frame();
  EXPECT_FALSE(Shown(cp)) << "a later start screen";
  Clear(60);
  ASSERT_TRUE(UntilNextShown());
  EXPECT_TRUE(Shown(cp)) << "the clear screen";
  EXPECT_TRUE(tapOpensStore());
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FALSE(Shown(cp));
}

// The screen rectangle of the images of a UI element and of everything
// below it (a label's box is wider than its letters).
struct ScreenRect {
  glm::vec2 lo{1e9f}, hi{-1e9f};
  void Add(Object* o) {
    RectTransform* rt = o->GetComponent<RectTransform>();
    if (rt && o->GetComponent<Image>()) {
      const glm::mat4 m = rt->ToScreenOrWorld();
      const glm::vec2 a = rt->rectMin(), b = a + rt->size();
      for (glm::vec2 c : {a, b, glm::vec2(a.x, b.y), glm::vec2(b.x, a.y)}) {
        const glm::vec2 p(m * glm::vec4(c, 0, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
    }
    for (int i = 0; i < o->childCount(); ++i) Add(o->child(i));
  }
  bool Overlaps(const ScreenRect& r) const {
    return lo.x < r.hi.x && r.lo.x < hi.x && lo.y < r.hi.y && r.lo.y < hi.y;
  }
};

TEST_F(HudTest, TheCrossPromotionTileOverlapsNoButtonOnAnyScreen) {
  Load(0);
  Object* cp = hud().cpUI;
  // The buttons of the HUD itself; the store and the settings panel cover
  // the whole screen while they are open.
  std::vector<Object*> buttons;
  std::vector<Button*> all;
  engine.Find("/HUD")->GetComponentsInChildren<Button>(all, true);
  for (Button* b : all) {
    Object* o = b->gameObject();
    bool own = false;
    for (Object* p = o; p; p = p->parent()) {
      own |= p == cp || p == hud().storeSet || p == hud().settingPanel;
    }
    if (!own) buttons.push_back(o);
  }
  ASSERT_GE(buttons.size(), 5u) << "settings, store, bonus, next and retry";
  const glm::ivec2 screens[] = {{390, 844}, {540, 960}, {360, 800}, {768, 1024}};
  for (glm::ivec2 s : screens) {
    SCOPED_TRACE(testing::Message() << s.x << "x" << s.y);
    Screen::SetSize(s.x, s.y);
    ScreenRect tile;
    tile.Add(cp);
    EXPECT_GE(tile.lo.x, 0);
    EXPECT_GE(tile.lo.y, 0);
    EXPECT_LE(tile.hi.x, float(s.x));
    EXPECT_LE(tile.hi.y, float(s.y));
    for (Object* b : buttons) {
      ScreenRect r;
      r.Add(b);
      EXPECT_FALSE(tile.Overlaps(r)) << b->path() << " at " << r.lo.x << "," << r.lo.y << " - "
                                     << r.hi.x << "," << r.hi.y << "; the tile at " << tile.lo.x
                                     << "," << tile.lo.y << " - " << tile.hi.x << "," << tile.hi.y;
    }
  }
  Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

TEST_F(HudTest, CoinMarksAt50150300AndEachHundredAbove400) {
  Load(0);
  hud().GoalUIOn();
  std::vector<int> earnedAt;
  for (int ball = 1; ball <= 700; ++ball) {
    const int before = hud().coinCnt;
    hud().AddFillCount();
    if (hud().coinCnt != before) earnedAt.push_back(hud().fillCnt);
  }
  EXPECT_EQ(earnedAt, (std::vector<int>{50, 150, 300, 401, 501, 601}));
  EXPECT_EQ(hud().effectCoinText->text, "6");
}

TEST_F(HudTest, WeightedBallsEarnAtMostOneCoinEach) {
  Load(0);
  hud().SetOverStartCnt(300);
  hud().SetAddValue(250);
  Fill(300);
  ASSERT_EQ(hud().coinCnt, 3);
  // 550 passes the marks 400 and 500, 800 the marks up to 700: one coin a ball.
  hud().AddFillCount();
  EXPECT_EQ(hud().coinCnt, 4);
  hud().AddFillCount();
  EXPECT_EQ(hud().coinCnt, 5);
  EXPECT_EQ(hud().coinAddCheckValue, 600);
}

TEST_F(HudTest, PayoutOf45AddsFifteenAtOnceFliesThirtyAndIsSavedWhenItStarts) {
  prefs.SetInt("CoinCount", 100);
  Load(0);
  Clear(60);
  ASSERT_TRUE(UntilNextShown());
  hud().coinCnt = 45;  // as if the goal had earned them
  Tap(hud().nextBtn);
  EXPECT_EQ(hud().totalCoinCnt, 115) << "the coins beyond 30 arrive at once";
  EXPECT_EQ(FlyingCoins(), 30);
  EXPECT_EQ(Stored("CoinCount"), 145) << "the whole payout is on disk before the first coin lands";
  EXPECT_FALSE(Shown(hud().nextBtn));
  RunFor(1.7);
  EXPECT_EQ(hud().totalCoinCnt, 145);
  EXPECT_EQ(hud().coinCountText->text, "145");
  EXPECT_EQ(FlyingCoins(), 0) << "every coin has landed and hidden";
  EXPECT_EQ(level(), 0);
  RunFor(0.9);
  EXPECT_EQ(level(), 1) << "the next stage follows 2.5 s after the payout began";
  EXPECT_EQ(Stored("CoinCount"), 145);
  EXPECT_EQ(Stored("BallStageLevel"), 1);
}

TEST_F(HudTest, ABalanceAtTheTopOfItsRangeTakesAPayoutAndStaysThere) {
  prefs.SetInt("CoinCount", 2147483647 - 10);
  Load(0);
  Clear(60);
  ASSERT_TRUE(UntilNextShown());
  hud().coinCnt = 45;
  Tap(hud().nextBtn);
  EXPECT_EQ(Stored("CoinCount"), 2147483647);
  RunFor(2.6);
  EXPECT_EQ(level(), 1);
  EXPECT_EQ(hud().totalCoinCnt, 2147483647);
  EXPECT_EQ(hud().coinCountText->text, "2147483647");
  EXPECT_EQ(Stored("CoinCount"), 2147483647);
}

TEST_F(HudTest, PayoutOfNothingStillFlashesAndStartsTheNextStage) {
  Load(0);
  Clear(50);
  ASSERT_TRUE(UntilNextShown());
  hud().coinCnt = 0;
  hud().OnNextBtn();
  EXPECT_EQ(FlyingCoins(), 0);
  float brightest = 0;
  for (int f = 0; f < 60 * 2.4; ++f) {
    Frame();
    brightest = std::max(brightest, hud().actionCoinLineEffect->color.a);
  }
  EXPECT_NEAR(brightest, 140.f / 255, 0.01f) << "the flash line plays";
  EXPECT_EQ(level(), 0);
  RunFor(0.2);
  EXPECT_EQ(level(), 1);
  EXPECT_FLOAT_EQ(hud().actionCoinLineEffect->color.a, 0.f) << "the reset clears the line";
}

TEST_F(HudTest, NextShowsAnInterstitialFromLevelTwoOnAndPaysWhenItCloses) {
  for (const int lvl : {0, 1, 2}) {
    SCOPED_TRACE(lvl);
    ClearScene();
    SetUp();
    Load(lvl, /*withAds=*/true);
    Clear(60);
    ASSERT_TRUE(UntilNextShown());
    const int coins = hud().totalCoinCnt;
    hud().OnNextBtn();
    Frame();
    if (lvl < 2) {
      EXPECT_FALSE(ads->card().showing);
      EXPECT_EQ(FlyingCoins(), 1) << "the payout starts at once";
    } else {
      EXPECT_TRUE(ads->card().showing);
      EXPECT_EQ(FlyingCoins(), 0) << "the payout waits for the ad";
      ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));
      Frame();
      EXPECT_EQ(FlyingCoins(), 1) << "the dismissal pays";
    }
    RunFor(2.6);
    EXPECT_EQ(level(), lvl + 1);
    EXPECT_EQ(hud().totalCoinCnt, coins + 1);
  }
}

TEST_F(HudTest, DismissingAFailuresInterstitialPaysNothing) {
  prefs.SetInt("CoinCount", 7);
  Load(4, /*withAds=*/true);
  Fill(60);  // a coin earned, then the balls run out
  hud().SetNewBallCount(1);
  hud().SetBallCount(-1);
  RunFor(1.1);
  ASSERT_TRUE(Shown(hud().retryBtn));
  Tap(hud().retryBtn);
  ASSERT_TRUE(ads->card().showing) << "the retry shows an interstitial";
  ASSERT_TRUE(FramesUntil([&] { return !ads->card().showing; }));
  RunFor(3);
  EXPECT_EQ(FlyingCoins(), 0);
  EXPECT_EQ(hud().totalCoinCnt, 7);
  EXPECT_EQ(hud().coinCnt, 0) << "the earned coin is dropped";
  EXPECT_EQ(level(), 4) << "a retry keeps the level";
}

TEST_F(HudTest, TheNextButtonGrowsFromNothingAtEveryClear) {
  Load(0);
  for (const char* clear : {"the first clear after the launch", "a later clear"}) {
    SCOPED_TRACE(clear);
    Clear(80);
    ASSERT_TRUE(UntilNextShown());
    EXPECT_LT(hud().nextBtn->transform().localScale().x, 0.1f);
    RunFor(0.6);
    EXPECT_FLOAT_EQ(hud().nextBtn->transform().localScale().x, 1.f);
    GameEventManager::instance->resetStage.Invoke();
    Frame();
  }
}

TEST_F(HudTest, TheSettingsPanelIsDrawnOverTheStartScreen) {
  Load(0);
  // A screen canvas draws its elements in hierarchy order: parents, then
  // their children in order.
  auto inOrder = [](Object* root) {
    std::vector<Object*> order;
    auto walk = [&](auto& self, Object* o) -> void {
      order.push_back(o);
      for (int i = 0; i < o->childCount(); ++i) self(self, o->child(i));
    };
    walk(walk, root);
    return order;
  };
  const std::vector<Object*> drawn = inOrder(engine.Find("/HUD"));
  auto at = [&](Object* o) { return std::find(drawn.begin(), drawn.end(), o) - drawn.begin(); };
  const auto panel = at(hud().settingPanel);
  // What the start screen shows when the gear opens the panel.
  for (Object* under : {TutorialManager::instance->firstTutoSet, hud().cpUI, hud().settingBtn,
                        hud().storeBtn, hud().coinUI}) {
    for (Object* e : inOrder(under)) EXPECT_LT(at(e), panel) << e->path() << " is drawn over it";
  }
}

TEST_F(HudTest, AResetWhileTheNextButtonWaitsKeepsItHidden) {
  Load(0);
  Clear(80);
  // The ranking animation ends about 1.5 s after the clear; the button waits 1.5 s more.
  ASSERT_TRUE(FramesUntil([&] { return Shown(hud().rvGetBtn); }, 60 * 3));
  RunFor(0.5);
  ASSERT_FALSE(Shown(hud().nextBtn));
  GameEventManager::instance->resetStage.Invoke();
  RunFor(2);
  EXPECT_FALSE(Shown(hud().nextBtn));
  EXPECT_EQ(hud().nextBtn->transform().localScale(), glm::vec3(0));
}

TEST_F(HudTest, TheBonusButtonLeavesTheNextButtonComing) {
  Load(0);
  Clear(80);
  ASSERT_TRUE(FramesUntil([&] { return Shown(hud().rvGetBtn); }, 60 * 3));
  Tap(hud().rvGetBtn);
  ASSERT_TRUE(UntilNextShown());
  hud().OnNextBtn();
  RunFor(2.6);
  EXPECT_EQ(level(), 1);
}

TEST_F(HudTest, ARewardArrivingAfterNextWasPressedPaysNothingMore) {
  prefs.SetInt("CoinCount", 10);
  Load(0);
  Clear(80);
  ASSERT_TRUE(UntilNextShown());
  hud().OnNextBtn();
  hud().OnRVBtn();  // the video's reward, late: during the payout
  RunFor(2.6);
  ASSERT_EQ(level(), 1);
  hud().OnRVBtn();  // and once the next stage is on
  RunFor(3);
  EXPECT_EQ(level(), 1) << "one clear, one level";
  EXPECT_EQ(hud().totalCoinCnt, 11);
  EXPECT_EQ(Stored("CoinCount"), 11);
}

TEST_F(HudTest, SoundSwitchedOffStaysOffAfterARestart) {
  Load(0);
  Object* sw = hud().settingBtns[0];
  Image* state = sw->child(0)->GetComponent<Image>();
  const float knobOn = KnobX(sw);
  ASSERT_EQ(state->sprite, hud().stateImage[0]);
  ASSERT_GT(knobOn, 0) << "the scene places the knob at the on side";
  Tap(hud().settingBtn);
  ASSERT_TRUE(Shown(hud().settingPanel));
  Tap(sw);
  EXPECT_EQ(state->sprite, hud().stateImage[1]);
  EXPECT_FLOAT_EQ(KnobX(sw), -knobOn);
  EXPECT_EQ(prefs.GetInt("IsOnAudio"), 1);
  EXPECT_FALSE(hud().isAudio);

  Load(0);
  sw = hud().settingBtns[0];
  EXPECT_EQ(sw->child(0)->GetComponent<Image>()->sprite, hud().stateImage[1]);
  EXPECT_FLOAT_EQ(KnobX(sw), -knobOn);
  EXPECT_TRUE(hud().isHaptic) << "the other switch keeps its own state";
  Tap(hud().settingBtn);
  Tap(sw);
  EXPECT_EQ(sw->child(0)->GetComponent<Image>()->sprite, hud().stateImage[0]);
  EXPECT_FLOAT_EQ(KnobX(sw), knobOn);
  EXPECT_EQ(prefs.GetInt("IsOnAudio"), 0);
}

TEST_F(HudTest, BuyingWithTheExactBalanceLeavesZeroOnDisk) {
  prefs.SetInt("CoinCount", 250);
  Load(0);
  hud().BuySkin(250);
  EXPECT_EQ(hud().GetCoinCnt(), 0);
  EXPECT_EQ(Stored("CoinCount"), 0);
  EXPECT_EQ(hud().coinCountText->text, "0");
}

// The --stats line and the overlay read the HUD's and the pool's figures
// through gauges; once their scene is gone a read must fall back rather than
// reach into the freed components, and a scene loaded over another shows the
// new one's figures.
TEST_F(HudTest, StatsFiguresFollowTheSceneThatOwnsThem) {
  Load(0);
  hud().GoalUIOn();
  for (int i = 0; i < 3; ++i) hud().AddFillCount();
  EXPECT_EQ(ReadGauge("fill", -1), 3);
  auto outOfPool = [] {
    return BallPoolingManager::kPoolSize - BallPoolingManager::instance->pooled();
  };
  EXPECT_EQ(ReadGauge("active_balls", -1), outOfPool());

  Load(0);
  EXPECT_EQ(ReadGauge("fill", -1), 0) << "the new HUD's figure, not the old one's";
  hud().count = 17;
  EXPECT_EQ(ReadGauge("count", -1), 17);
  BallPoolingManager::instance->GetBall();
  EXPECT_EQ(ReadGauge("active_balls", -1), outOfPool()) << "the new pool's figure";

  ClearScene();
  for (const char* name : {"count", "fill", "active_balls"})
    EXPECT_EQ(ReadGauge(name, -1), -1) << name << " still reads the unloaded scene";
}

}  // namespace
}  // namespace md
