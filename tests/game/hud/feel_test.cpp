// How the HUD answers the player: the clear's celebration (confetti over the
// whole screen, a vibration pulse, the score counting up), "Reduce motion"
// (no confetti, the ranking's result at once), the stage label moving up
// into the top row in play, one coin pill on each screen, the goal counter's
// bump, and the music, reduce-motion and shapes switches kept in the store.
#include <gtest/gtest.h>

#include "engine/platform/haptics.h"
#include "engine/render/screen.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_controller.h"
#include "game/hud/clear_celebration.h"
#include "game/hud/motion_manager.h"
#include "game/hud/ranking_manager.h"
#include "game/tutorial/tutorial_manager.h"
#include "support/game_scene.h"

namespace md {
namespace {

class FeelTest : public test::GameSceneTest {
 protected:
  void FirstTouch() {
    TutorialManager::instance->FirstTutorialOff();
    hud().OffStartUI();
  }
  std::vector<RectTransform*> LivePieces() {
    std::vector<RectTransform*> out;
    Object* c = ClearCelebration::instance->gameObject();
    for (int i = 0; i < c->childCount(); ++i) {
      if (c->child(i)->activeSelf()) out.push_back(c->child(i)->GetComponent<RectTransform>());
    }
    return out;
  }
};

TEST_F(FeelTest, AClearRainsConfettiOverTheWholeScreenAndPulses) {
  Load(0);
  FirstTouch();
  Haptics::ResetCounts();
  Clear(132);
  EXPECT_EQ(Haptics::count(Impact::Heavy), 1);
  Frame();
  std::vector<RectTransform*> pieces = LivePieces();
  ASSERT_GE(pieces.size(), 40u);
  // Across the width, starting above the top, falling.
  float left = 1e9f, right = -1e9f;
  std::vector<float> y0;
  for (RectTransform* p : pieces) {
    left = std::min(left, p->ScreenPosition().x);
    right = std::max(right, p->ScreenPosition().x);
    y0.push_back(p->ScreenPosition().y);
  }
  EXPECT_LT(left, Screen::width() * 0.15f);
  EXPECT_GT(right, Screen::width() * 0.85f);
  RunFor(0.5);
  int fell = 0;
  for (size_t i = 0; i < pieces.size(); ++i) fell += pieces[i]->ScreenPosition().y < y0[i] - 100;
  EXPECT_EQ(fell, int(pieces.size()));
  RunFor(5);
  EXPECT_TRUE(LivePieces().empty()) << "all fallen through and gone";
  // The score counted up to the goal's count.
  EXPECT_EQ(RankingManager::instance->currentScoreText->text, "132");
}

// The same clear with and without "Reduce motion": the rows end in the same
// places with the same players, only without the scroll (and sooner), and no
// confetti falls.
TEST_F(FeelTest, ReduceMotionShowsTheRankingsResultAtOnceAndNoConfetti) {
  struct End {
    std::vector<glm::vec2> rows;
    std::vector<std::string> names;
    double landedAfter;
  };
  auto play = [&](bool reduce) {
    prefs.DeleteAll();
    if (reduce) prefs.SetInt("ReduceMotion", 1);
    Random::Seed(7);
    Load(0);
    FirstTouch();
    Clear(132);
    const double t0 = Time::time();
    EXPECT_TRUE(FramesUntil([&] { return Shown(hud().rvGetBtn); }, 60 * 6));
    End e;
    e.landedAfter = Time::time() - t0;
    RankingManager& r = *RankingManager::instance;
    for (int i = 0; i < RankingManager::kRows; ++i) {
      e.rows.push_back(r.aiRankers[size_t(i)]->GetAnchoredPosition());
      e.names.push_back(r.aiNames[size_t(i)]->text);
    }
    EXPECT_EQ(LivePieces().empty(), reduce);
    ClearScene();
    return e;
  };
  const End moving = play(false), still = play(true);
  EXPECT_EQ(still.rows, moving.rows);
  EXPECT_EQ(still.names, moving.names);
  EXPECT_LT(still.landedAfter, 0.6) << "no scroll to wait for";
  EXPECT_GT(moving.landedAfter, 1.2);
}

TEST_F(FeelTest, TheStageLabelMovesUpInPlayAndOneCoinPillShowsOnEachScreen) {
  Load(0);
  auto* label = hud().stageText->gameObject()->GetComponent<RectTransform>();
  const glm::vec2 home = label->GetAnchoredPosition();
  Object* earned = hud().effectCoinSet;
  EXPECT_TRUE(Shown(hud().coinUI));
  EXPECT_FALSE(Shown(earned)) << "the start screen shows the balance only";
  FirstTouch();
  RunFor(0.5);
  EXPECT_FLOAT_EQ(label->GetAnchoredPosition().y, hud().stageTextPlayY);
  EXPECT_LT(label->transform().localScale().x, 0.8f);
  EXPECT_FALSE(Shown(hud().coinUI));
  EXPECT_TRUE(Shown(earned)) << "play shows the coins it earns";
  Clear(160);
  EXPECT_TRUE(Shown(hud().coinUI));
  EXPECT_FALSE(Shown(earned)) << "the clear screen: the balance, and the earned coins in its box";
  EXPECT_EQ(hud().clearCoinText->text, "+2");
  ASSERT_TRUE(UntilNextShown());
  Tap(hud().nextBtn);
  ASSERT_TRUE(FramesUntil([&] { return level() == 1; }, 60 * 4));
  EXPECT_EQ(label->GetAnchoredPosition(), home);
  EXPECT_FLOAT_EQ(label->transform().localScale().x, 1.f);
  EXPECT_FALSE(Shown(earned));
}

TEST_F(FeelTest, TheGoalCounterBumpsAtEachArrival) {
  Load(0);
  FirstTouch();
  hud().GoalUIOn();
  Transform& t = hud().countFillText->gameObject()->transform();
  hud().AddFillCount();
  EXPECT_GT(t.localScale().x, 1.1f);
  RunFor(0.3);
  EXPECT_FLOAT_EQ(t.localScale().x, 1.f);
  for (int i = 0; i < 50; ++i) {
    hud().AddFillCount();
    Frame();
  }
  EXPECT_GT(t.localScale().x, 1.05f) << "a flood keeps it up";
  EXPECT_LT(t.localScale().x, 1.2f) << "without growing on and on";
}

// Each new switch flips its knob, writes its key, and reads back after a
// restart: music (inverted, 1 = off), reduce motion and shapes (1 = on).
TEST_F(FeelTest, TheNewSwitchesAreSavedAndShownAfterARestart) {
  struct Case {
    int index;
    const char* key;
    bool onAtFirst;
    int storedAfterFlip;
    void (UIManager::*flip)();
    bool UIManager::*state;
  };
  const Case cases[] = {
      {2, "IsOnMusic", true, 1, &UIManager::OnOffMusicBtn, &UIManager::isMusic},
      {3, "ReduceMotion", false, 1, &UIManager::OnOffMotionBtn, &UIManager::isReduceMotion},
      {4, "Shapes", false, 1, &UIManager::OnOffShapesBtn, &UIManager::isShapes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    prefs.DeleteAll();
    Load(0);
    Object* sw = hud().settingBtns[size_t(c.index)];
    ASSERT_NE(sw, nullptr);
    auto knob = [&] {
      return sw->child(1)->GetComponent<RectTransform>()->GetAnchoredPosition().x;
    };
    const float knobX = knob();
    EXPECT_EQ(knobX > 0, c.onAtFirst) << "the knob stands on the side of the state";
    EXPECT_EQ(hud().*c.state, c.onAtFirst);
    (hud().*c.flip)();
    EXPECT_EQ(hud().*c.state, !c.onAtFirst);
    EXPECT_FLOAT_EQ(knob(), -knobX);
    EXPECT_EQ(prefs.GetInt(c.key, -1), c.storedAfterFlip);
    ClearScene();
    Load(0);
    sw = hud().settingBtns[size_t(c.index)];
    EXPECT_EQ(hud().*c.state, !c.onAtFirst);
    EXPECT_FLOAT_EQ(knob(), -knobX) << "after a restart";
    ClearScene();
  }
  // The reduce-motion switch reaches the manager that the course and the
  // ranking ask, the shapes switch the ball looks that draw the marks.
  prefs.DeleteAll();
  Load(0);
  EXPECT_FALSE(MotionManager::ReduceMotion());
  hud().OnOffMotionBtn();
  EXPECT_TRUE(MotionManager::ReduceMotion());
  EXPECT_FALSE(BallController::instance->GetShapes());
  hud().OnOffShapesBtn();
  EXPECT_TRUE(BallController::instance->GetShapes());
}

}  // namespace
}  // namespace md
