// The bot plays the game scene headless: the box is dragged, released, and
// the balls run down the course; the same seed gives the same game.
#include "app/bot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_state.h"
#include "game/course/goal_check.h"
#include "game/hud/rv_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/play_options.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

struct Outcome {
  float lowestBall = 1e9f;
  float boxX = 0;
  int count = 0;
  std::vector<float> positions;
};

Outcome Play(uint64_t seed, double seconds) {
  VirtualClock clock;
  PreferenceStore prefs;
  PreferenceStore::SetCurrent(&prefs);
  Random::Seed(seed);
  PlayOptions::Current().level = -1;
  Input::Reset();
  Outcome out;
  {
    Engine engine(clock);
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    Bot bot;
    engine.AddModule(&bot);
    std::string err;
    EXPECT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    for (int i = 0; i < int(seconds * 60); ++i) {
      clock.Advance(1.0 / 60.0);
      engine.Frame();
    }
    engine.ForEachObject([&](Object& o) {
      if (!o.activeInHierarchy() || !o.GetComponent<BallState>()) return;
      const glm::vec3 p = o.transform().position();
      out.lowestBall = std::min(out.lowestBall, p.y);
      out.positions.insert(out.positions.end(), {p.x, p.y});
    });
    out.boxX = BallMove::instance->transform().position().x;
    out.count = UIManager::instance->GetBallCount();
    engine.RemoveModule(&bot);
  }
  PreferenceStore::SetCurrent(nullptr);
  return out;
}

TEST(BotPlay, TheBoxIsDroppedAndTheBallsRunDownTheCourse) {
  const Outcome o = Play(11, 8.0);
  EXPECT_LT(o.lowestBall, -20.f) << "balls left the box and fell into the course";
  EXPECT_GE(o.count, 5);
}

TEST(BotPlay, OneSeedOneGame) {
  const Outcome a = Play(5, 6.0), b = Play(5, 6.0);
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.boxX, b.boxX);
}

// The first drop of a stage: when the box was armed, pressed and let go (game
// seconds) and where it was let go.
struct Drop {
  double armedAt = -1, pressedAt = -1, releasedAt = -1;
  float releaseX = 0;
};

Drop FirstDrop(uint64_t seed, double frame, Bot::Profile profile) {
  VirtualClock clock;
  PreferenceStore prefs;
  PreferenceStore::SetCurrent(&prefs);
  Random::Seed(seed);
  PlayOptions::Current().level = -1;
  Input::Reset();
  Drop d;
  {
    Engine engine(clock);
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    Bot bot(profile);
    engine.AddModule(&bot);
    std::string err;
    EXPECT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    BallMove* box = BallMove::instance;
    for (int i = 0; i < int(8.0 / frame) && d.releasedAt < 0; ++i) {
      clock.Advance(frame);
      engine.Frame();
      if (d.armedAt < 0 && box->isFirstTouch) d.armedAt = Time::time();
      if (d.armedAt >= 0 && d.pressedAt < 0 && !box->isFirstTouch) d.pressedAt = Time::time();
      if (d.pressedAt >= 0 && box->isMove) {
        d.releasedAt = Time::time();
        d.releaseX = box->transform().position().x;
      }
    }
    engine.RemoveModule(&bot);
  }
  PreferenceStore::SetCurrent(nullptr);
  return d;
}

// The drag and its hold take the same game time at any frame rate, and the
// box is let go where it is at 60 frames a second.
TEST(BotPlay, DragsAndHoldsInGameTimeAtAnyFrameRate) {
  const Drop at60 = FirstDrop(5, 1.0 / 60.0, Bot::Profile::kSteady);
  ASSERT_GE(at60.releasedAt, 0) << "the box was let go";
  for (double fps : {30.0, 40.0, 52.0, 120.0}) {
    SCOPED_TRACE(fps);
    const Drop d = FirstDrop(5, 1.0 / fps, Bot::Profile::kSteady);
    ASSERT_GE(d.releasedAt, 0);
    const double frame = 1.0 / fps;
    EXPECT_NEAR(d.pressedAt - d.armedAt, 0.0, frame + 1e-6) << "pressed as soon as armed";
    EXPECT_NEAR(d.releasedAt - d.pressedAt, Bot::kDragSeconds + Bot::kHoldSeconds, frame + 1e-6);
    EXPECT_NEAR(d.releaseX, at60.releaseX, 0.15f);
  }
}

// The human profile presses a reaction time after the box is armed and lets
// go near the spot the steady bot drops on (both aim at the same spot).
TEST(BotPlay, TheHumanReactsLateAndDropsNearItsAim) {
  for (uint64_t seed : {2, 5, 9, 14}) {
    SCOPED_TRACE(seed);
    const Drop steady = FirstDrop(seed, 1.0 / 60.0, Bot::Profile::kSteady);
    const Drop human = FirstDrop(seed, 1.0 / 60.0, Bot::Profile::kHuman);
    ASSERT_GE(human.releasedAt, 0);
    const double reaction = human.pressedAt - human.armedAt;
    EXPECT_GE(reaction, Bot::kReactionSeconds - Bot::kReactionSpread - 1e-6);
    EXPECT_LE(reaction, Bot::kReactionSeconds + Bot::kReactionSpread + 1.0 / 60.0 + 1e-6);
    EXPECT_LE(std::abs(human.releaseX - steady.releaseX), Bot::kAimSpread + 0.15f);
  }
}

// The bot on the start screen with coins to spend, and on clear screens
// that offer the bonus (raised by hand: stages do not end on their own here).
TEST(BotPlay, BuysTheCheapestSkinItCanAffordAndTakesTheBonusSometimes) {
  VirtualClock clock;
  PreferenceStore prefs;
  PreferenceStore::SetCurrent(&prefs);
  prefs.SetInt("CoinCount", 250);
  Random::Seed(21);
  PlayOptions::Current().level = -1;
  Input::Reset();
  int taken = 0;
  {
    Engine engine(clock);
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    Bot bot;
    engine.AddModule(&bot);
    std::string err;
    ASSERT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    auto run = [&](double seconds) {
      for (int i = 0; i < int(seconds * 60); ++i) {
        clock.Advance(1.0 / 60.0);
        engine.Frame();
      }
    };
    run(4);
    EXPECT_EQ(prefs.GetInt("Skin1", 0), 1);
    EXPECT_EQ(prefs.GetInt("SkinNumber", 0), 1);
    EXPECT_EQ(UIManager::instance->GetCoinCnt(), 150) << "one skin per visit";
    EXPECT_FALSE(UIManager::instance->storeSet->activeInHierarchy())
        << "the store was closed again";
    for (int offer = 0; offer < 12; ++offer) {
      UIManager::instance->rvGetBtn->SetActive(true);
      RVManager::instance->RVMove();
      run(1.5);
      taken += RVManager::instance->isClick;
      UIManager::instance->rvGetBtn->SetActive(false);
      RVManager::instance->ResetRV();
      run(0.1);
    }
    engine.RemoveModule(&bot);
  }
  PreferenceStore::SetCurrent(nullptr);
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 12);
}

// Plays one stage of a level to its end; the goal's arrivals, or -1 when the
// stage did not end.
int PlayStage(int level, uint64_t seed, int* peak) {
  VirtualClock clock;
  PreferenceStore prefs;
  PreferenceStore::SetCurrent(&prefs);
  Random::Seed(seed);
  PlayOptions::Current().level = level;
  Input::Reset();
  int arrivals = -1;
  *peak = 0;
  {
    Engine engine(clock);
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    Bot bot;
    engine.AddModule(&bot);
    std::string err;
    EXPECT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
    for (int i = 0; i < 60 * 60 && goal && !goal->isClear; ++i) {
      clock.Advance(1.0 / 60.0);
      engine.Frame();
      *peak = std::max(*peak, UIManager::instance->GetBallCount());
    }
    if (goal && goal->isClear) arrivals = goal->currentCnt;
    engine.RemoveModule(&bot);
  }
  PlayOptions::Current().level = -1;
  PreferenceStore::SetCurrent(nullptr);
  return arrivals;
}

// Level 1 needs colour taps before its second row of gates, level 2 a drag
// of its full transfer cup and the taps after the pour.
TEST(BotPlay, TheBotClearsStagesThatNeedTapsAndACupDrag) {
  for (int level : {1, 2}) {
    int peak = 0;
    const int arrivals = PlayStage(level, 3, &peak);
    EXPECT_GE(arrivals, 50) << "level " << level;
    EXPECT_GT(peak, 20) << "level " << level;
  }
}

}  // namespace
}  // namespace md
