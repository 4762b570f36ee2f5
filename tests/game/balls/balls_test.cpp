// The ball pool, the ball state, the colour switch and the launcher's fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/prefs.h"
#include "engine/render/material.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"
#include "game/course/goal_check.h"
#include "game/hud/ui_manager.h"
#include "game/stage/color_event_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// Plays the real game scene through its singletons: the pool hands out balls, the launcher box
// holds them until it is turned over, and the UI keeps the live count. SetUp seeds the random
// numbers, loads the scene and runs one frame, which fills the box. Tests then call the managers
// directly or inject touches. Much of the checking is bookkeeping: pooled balls and balls in play
// must add up to the pool size, also after resets in mid turn.
int ActiveBallsInBox() {
  return int(BallMove::instance->myBall.size());
}

// Balls in play: active ball objects anywhere in the scene.
int BallsInPlay() {
  // Walking the whole scene finds balls wherever they are, so one that is active but missing from
  // the launcher's list or the UI's count still shows up.
  int n = 0;
  Engine::current()->ForEachObject([&](Object& o) {
    if (o.activeInHierarchy() && o.GetComponent<BallState>()) ++n;
  });
  return n;
}

class BallsTest : public test::EngineTest {
 protected:
  PreferenceStore prefs;
  void SetUp() override {
    // The seed comes before the scene load because the first frame fills the box with a varying
    // number of balls.
    Random::Seed(99);
    PlayOptions::Current().level = -1;
    Input::Reset();
    PreferenceStore::SetCurrent(&prefs);
    const fs::path root = fs::path(MD_SOURCE_DIR) / "scenes";
    engine.SetScenesDir(root);
    std::string err;
    ASSERT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    Frame();
  }
  // The store is a member of the fixture, so the global pointer to it is cleared before the member
  // is destroyed.
  void TearDown() override { PreferenceStore::SetCurrent(nullptr); }
  BallPoolingManager& pool() { return *BallPoolingManager::instance; }
  // This counts every ball taken from the pool, whether or not its object is active, unlike
  // BallsInPlay.
  int ActiveBalls() { return BallPoolingManager::kPoolSize - pool().pooled(); }
};

TEST_F(BallsTest, TheFirstFrameFillsTheBoxAndCountsItsBalls) {
  const int n = ActiveBalls();
  EXPECT_GE(n, 5);
  EXPECT_LE(n, 8);
  EXPECT_EQ(UIManager::instance->GetBallCount(), n);
  EXPECT_EQ(int(BallMove::instance->myBall.size()), n);
  for (Rigidbody* rb : BallMove::instance->myBall) EXPECT_TRUE(rb->isKinematic);
}

TEST_F(BallsTest, ThePoolIsFirstInFirstOutAndRunsDry) {
  BallState* a = pool().GetBall();
  BallState* b = pool().GetBall();
  ASSERT_NE(a, b);
  pool().ReturnBall(b);
  pool().ReturnBall(a);
  int taken = 0;
  BallState *last = nullptr, *beforeLast = nullptr;
  // Draining the pool leaves the two balls returned last in beforeLast and last. As b went back
  // before a, first in, first out must give b and then a.
  while (BallState* s = pool().GetBall()) {
    beforeLast = last;
    last = s;
    ++taken;
  }
  EXPECT_EQ(beforeLast, b) << "returned balls come out in the order they were returned";
  EXPECT_EQ(last, a);
  EXPECT_EQ(pool().GetBall(), nullptr) << "an empty pool yields nothing";
  EXPECT_EQ(taken + ActiveBallsInBox(), BallPoolingManager::kPoolSize);
}

TEST_F(BallsTest, AReturnedBallIsBackOnTheBallLayerWithItsStateRestored) {
  BallState* s = pool().GetBall();
  Object* o = s->gameObject();
  o->SetActive(true);
  const glm::quat home = o->transform().localRotation();
  RunFor(0.5);
  EXPECT_NEAR(s->myCol->radius, 0.5f, 1e-5) << "grown from 0.1 to 0.5";
  o->layer = kMergeLayer;
  s->SetCalcLevel(3);
  s->GoalInBall();
  s->FreeConstraints();
  // Rolled and spinning when it leaves; it comes back with the turn the pool
  // gave it and no spin, however long it rolled.
  s->myRb->SetAngularVelocity(glm::vec3(0, 0, 9));
  Frames(3);
  ASSERT_NE(s->myRb->angularVelocity(), glm::vec3(0));
  ASSERT_NE(o->transform().localRotation(), home);
  pool().ReturnBall(s);
  o->SetActive(false);
  EXPECT_EQ(o->transform().localRotation(), home);
  EXPECT_EQ(s->myRb->angularVelocity(), glm::vec3(0));
  EXPECT_EQ(o->layer, kBallLayer);
  EXPECT_EQ(s->GetCalcLevel(), 0);
  EXPECT_FALSE(s->GetIsGoal());
  EXPECT_NEAR(s->myCol->radius, 0.1f, 1e-6);
  EXPECT_EQ(s->myRb->constraints, kFreezePositionZ);

  // Re-enabled 0.2 s into a growth, it starts again from 0.1.
  BallState* t = pool().GetBall();
  t->gameObject()->SetActive(true);
  RunFor(0.2);
  t->gameObject()->SetActive(false);
  t->gameObject()->SetActive(true);
  EXPECT_NEAR(t->myCol->radius, 0.15f, 1e-5) << "first step of a new growth";
}

TEST_F(BallsTest, TheColourSwitchHasACoolDownAndAResetReturnsToStateAAtOnce) {
  BallController& bc = *BallController::instance;
  Material* ball = bc.mainMat;
  const Color a = bc.mainColSet[0], b = bc.mainColSet[1];
  int heard = 0;
  ColorEventManager::instance->ChangeColor.AddListener([&] { ++heard; });
  bc.StartBall();
  bc.ChangeColor();
  RunFor(0.05);
  bc.ChangeColor();  // within the cool-down
  // The second call came 0.05 s after the first and was dropped, so the switch was heard once and
  // the state is B, for which GetBallColor returns false.
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(bc.GetBallColor());
  RunFor(0.1);
  EXPECT_NEAR(ball->GetColor("_Color").r, b.r, 1e-3);
  bc.ChangeColor();
  EXPECT_EQ(heard, 2);
  EXPECT_TRUE(bc.GetBallColor());
  RunFor(0.2);
  EXPECT_NEAR(ball->GetColor("_Color").g, a.g, 1e-3);

  bc.ChangeColor();
  RunFor(0.05);  // half way to state B
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_TRUE(bc.GetBallColor());
  EXPECT_NEAR(ball->GetColor("_Color").r, a.r, 1e-5) << "back to state A at once";
  // This is longer than the 0.15 s in which the first blend had finished, so a blend that survived
  // the reset would have moved the colour by now.
  RunFor(0.2);
  EXPECT_NEAR(ball->GetColor("_Color").r, a.r, 1e-5) << "and no switch keeps blending after it";
  EXPECT_FALSE(bc.isStart);
}

// The "Shapes" marks follow the balls' state: a ring in state A, a cross in
// state B, back to the ring at a reset; the gates' marks show exactly while
// the setting is on, and the stored choice is read when the scene starts.
TEST_F(BallsTest, TheShapesMarksFollowTheStateAndTheStoredChoice) {
  BallController& bc = *BallController::instance;
  Material* ball = bc.mainMat;
  Texture* ring = bc.markTextures[0];
  Texture* cross = bc.markTextures[1];
  ASSERT_TRUE(ring && cross && ring != cross);
  ASSERT_TRUE(bc.markMats[0] && bc.markMats[1]);
  auto gateMarksShown = [&] {
    return bc.markMats[0]->GetColor("_TintColor").a > 0 &&
           bc.markMats[1]->GetColor("_TintColor").a > 0;
  };
  EXPECT_FALSE(bc.GetShapes()) << "off on a fresh install";
  EXPECT_EQ(ball->GetTexture("_DecalTex"), nullptr);
  EXPECT_FALSE(gateMarksShown());

  bc.StartBall();
  bc.ChangeColor();  // state B, then the setting goes on: the cross at once
  bc.ToggleShapes();
  EXPECT_EQ(ball->GetTexture("_DecalTex"), cross);
  EXPECT_TRUE(gateMarksShown());
  RunFor(0.2);
  bc.ChangeColor();
  EXPECT_EQ(ball->GetTexture("_DecalTex"), ring);
  RunFor(0.2);
  bc.ChangeColor();
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_EQ(ball->GetTexture("_DecalTex"), ring) << "a reset is state A";
  bc.SetSkinNum(5);
  EXPECT_EQ(ball->GetTexture("_DecalTex"), ring) << "a new skin keeps the marks";
  EXPECT_EQ(prefs.GetInt("Shapes", 0), 1);

  // The stored choice comes back with the scene.
  std::string err;
  ASSERT_TRUE(engine.LoadSceneNow("game", &err)) << err;
  Frame();
  EXPECT_TRUE(BallController::instance->GetShapes());
  EXPECT_EQ(BallController::instance->mainMat->GetTexture("_DecalTex"), ring);
  BallController::instance->SetShapes(false);
  EXPECT_EQ(BallController::instance->mainMat->GetTexture("_DecalTex"), nullptr);
  EXPECT_EQ(BallController::instance->markMats[1]->GetColor("_TintColor").a, 0.f);
  EXPECT_EQ(prefs.GetInt("Shapes", 1), 0);
}

TEST_F(BallsTest, TapsATenthOfASecondApartSwitchTwiceAndCloserOnesOnce) {
  BallController& bc = *BallController::instance;
  int heard = 0;
  ColorEventManager::instance->ChangeColor.AddListener([&] { ++heard; });
  const glm::vec2 at{270, 1500};
  // A tap runs just one frame, for the press; the release waits for the next frame the caller
  // runs. With framesApart - 1 frames in between, the two presses are exactly framesApart frames
  // apart.
  auto tap = [&] {
    Input::InjectPointer(true, at);
    Frame();
    Input::InjectPointer(false, at);
  };
  struct Case {
    int framesApart;  // at 60 frames a second
    int switches;
  };
  // At 60 frames a second, 3 frames are 0.05 s and fall within the cool-down, while 6 frames are
  // 0.1 s and already count as a second switch.
  for (const Case c : {Case{3, 1}, Case{6, 2}, Case{7, 2}}) {
    SCOPED_TRACE(c.framesApart);
    // A single switch leaves state B, so each case is put back to state A first; otherwise the
    // final colour check would depend on the case before.
    bc.ResetBallController();
    bc.StartBall();
    RunFor(0.5);
    const int before = heard;
    tap();
    Frames(c.framesApart - 1);
    tap();
    RunFor(0.3);
    EXPECT_EQ(heard - before, c.switches);
    EXPECT_EQ(bc.GetBallColor(), c.switches == 2) << "two switches end in state A";
  }
}

TEST_F(BallsTest, ThePoolTakesABallBackOnceAndTheBoxCountsOnlyTheBallsItGot) {
  BallState* s = pool().GetBall();
  const int pooled = pool().pooled();
  pool().ReturnBall(s);
  pool().ReturnBall(s);
  EXPECT_EQ(pool().pooled(), pooled + 1);
  std::vector<BallState*> out;
  while (BallState* t = pool().GetBall()) out.push_back(t);
  EXPECT_EQ(std::count(out.begin(), out.end(), s), 1) << "the ball comes out of the pool once";

  // Three balls left in the pool, and the box's balls lost to it: the
  // reset's fill finds three, and the live count grows by three.
  for (int i = 0; i < 3; ++i) pool().ReturnBall(out[size_t(i)]);
  // These balls are switched off without being returned, so the pool cannot hand them out again
  // and the reset has only the three returned ones to fill the box with.
  for (Rigidbody* rb : BallMove::instance->myBall) rb->gameObject()->SetActive(false);
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_EQ(ActiveBallsInBox(), 3);
  EXPECT_EQ(UIManager::instance->GetBallCount(), 3);
  EXPECT_EQ(BallsInPlay(), 3);
}

TEST_F(BallsTest, ResetsNeverLeaveABallOutsideThePool) {
  // Release the box and let the balls fall for a while, then retry, and
  // again while the turn is still running, then move to the next stage.
  for (int round = 0; round < 3; ++round) {
    // The launcher ignores touches in the first second, so the round waits past that before it
    // presses.
    RunFor(1.2);
    Input::InjectPointer(true, {270, 800});
    Frame();
    Input::InjectPointer(false, {270, 800});
    // In round 1 the stage is failed 0.2 s after the release, while the box is still turning; the
    // other rounds give the balls time to fall.
    RunFor(round == 1 ? 0.2 : 2.0);
    Object* btn = engine.CreateObject("RetryBtn");
    if (round < 2) {
      GameEventManager::instance->OnFailStage(btn);
    } else {
      GameEventManager::instance->OnNextStage();
    }
    // The sum is checked before another frame runs, so the reset itself must have brought back
    // every ball.
    EXPECT_EQ(pool().pooled() + BallsInPlay(), BallPoolingManager::kPoolSize) << "round " << round;
    EXPECT_EQ(BallsInPlay(), UIManager::instance->GetBallCount());
    RunFor(2.1);
  }
}

// The clear burst throws balls out of the opened goal, over the course's
// walls and out of its front; wherever one goes, the last catchers take it
// back, so none falls for ever outside the world.
TEST_F(BallsTest, ABallThrownOutOfTheCourseIsCaughtWhereverItFalls) {
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  ASSERT_NE(goal, nullptr);
  const glm::vec3 at = goal->transform().position();
  // The burst gives at most 80 units/s (4000 for a step of 0.02 s on a ball of mass 1).
  struct Throw {
    glm::vec3 from, v;
  };
  // Each start is an offset from the goal. A diagonal throw of 57 on two axes has a speed of about
  // 80.6, roughly the burst's limit.
  const Throw throws[] = {
      {{-12, 2, 0}, {-57, 57, 0}},
      {{12, 2, 0}, {57, 57, 0}},
      {{12, -8, 0}, {80, 0, 0}},
      {{0, 2, -4}, {0, 57, -57}},
      {{0, 2, 4}, {0, 57, 57}},
      {{-12, 2, -4}, {-40, 40, -57}},
      // flung far faster than the burst can throw
      {{-12, 2, 0}, {-110, 110, 0}},
      {{12, -8, 0}, {400, 0, 0}},
      {{0, 2, 4}, {0, 150, 150}},
  };
  for (const Throw& t : throws) {
    SCOPED_TRACE(testing::Message()
                 << "thrown at (" << t.v.x << ", " << t.v.y << ", " << t.v.z << ")");
    BallState* ball = pool().GetBall();
    ASSERT_NE(ball, nullptr);
    ball->transform().SetPosition(at + t.from);
    ball->gameObject()->SetActive(true);
    // A ball is normally frozen along z, so without this the throws towards the front or back
    // would lose that part of their motion.
    ball->FreeConstraints();
    ball->myRb->SetVelocity(t.v);
    // The ball gets at most 1200 frames, 20 s at 60 frames a second. The loop ends early when the
    // ball's object is switched off, which is how a catch shows.
    for (int i = 0; i < 20 * 60 && ball->gameObject()->activeSelf(); ++i) Frame();
    const glm::vec3 p = ball->transform().position();
    EXPECT_FALSE(ball->gameObject()->activeSelf())
        << "still falling at (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
}

}  // namespace
}  // namespace md

namespace md {
namespace {

TEST_F(BallsTest, ATouchDragAndReleaseTurnsTheBoxAndTheBallsFallAfterTheTurn) {
  BallMove& lm = *BallMove::instance;
  Input::InjectPointer(true, {270, 700});
  Frame();
  EXPECT_TRUE(lm.isMove) << "a touch within 1 s of the first frame does not start a drag";
  Input::InjectPointer(false, {270, 700});
  RunFor(1.1);
  ASSERT_TRUE(lm.isFirstTouch);
  Input::InjectPointer(true, {270, 700});
  Frame();
  EXPECT_FALSE(lm.isMove);
  // Twenty moves of 6 pixels take the finger from x 270 to 150, the point where it is released
  // below.
  for (int i = 1; i <= 20; ++i) {
    Input::InjectMove({270 - 6.f * float(i), 700});
    Frame();
  }
  RunFor(0.3);
  const float x = lm.transform().position().x;
  EXPECT_LT(x, -0.5f) << "the drag moved the box left";
  Input::InjectPointer(false, {150, 700});
  Frame();
  EXPECT_TRUE(lm.isMove);
  EXPECT_FLOAT_EQ(lm.rotDir, -180.f);
  // The balls stay kinematic while the box turns and are let go when it ends, which must fall
  // between these checks at about 0.3 s and 0.5 s after the release.
  RunFor(0.3);
  for (Rigidbody* rb : lm.myBall) EXPECT_TRUE(rb->isKinematic) << "still turning";
  RunFor(0.2);
  for (Rigidbody* rb : lm.myBall) EXPECT_FALSE(rb->isKinematic);
  const float startY = lm.transform().position().y;
  RunFor(1.0);
  for (Rigidbody* rb : lm.myBall)
    EXPECT_LT(rb->transform().position().y, startY - 3.f) << "the balls fall";
}

TEST_F(BallsTest, TheBoxTurnsTowardsTheSideItWasLetGoOn) {
  BallMove& lm = *BallMove::instance;
  struct Case {
    float dragX;  // finger movement before the release
    float upY;    // where the box's right side points half way through the turn
  };
  // A release without any sideways movement turns the same way as one to the right, so only the
  // drag to the left expects -180.
  for (const Case c : {Case{0, 1}, Case{60, 1}, Case{-60, -1}}) {
    SCOPED_TRACE(c.dragX);
    GameEventManager::instance->resetStage.Invoke();
    RunFor(0.3);
    ASSERT_TRUE(lm.isFirstTouch);
    Input::InjectPointer(true, {270, 700});
    Frame();
    for (int i = 1; i <= 10; ++i) {
      Input::InjectMove({270 + c.dragX * float(i) / 10, 700});
      Frame();
    }
    RunFor(0.3);
    Input::InjectPointer(false, {270 + c.dragX, 700});
    Frame();
    EXPECT_FLOAT_EQ(lm.rotDir, c.upY > 0 ? 180.f : -180.f);
    // The frame run after the release already used 1/60 s of the turn, so this brings the total to
    // 0.2 s, half way.
    RunFor(0.2 - 1.0 / 60);
    // A quarter turn about z carries (1, 0, 0) to (0, 1, 0) or (0, -1, 0), so the sign of y tells
    // the direction. The end pose cannot, as both ways finish at x -1.
    const glm::vec3 right = lm.transform().rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(right.y, c.upY, 0.05f) << "a quarter turn about z, the way of rotDir";
    RunFor(0.3);
    const glm::vec3 end = lm.transform().rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(end.x, -1.f, 1e-3) << "upside down at the end";
  }
}

TEST_F(BallsTest, TheStateHashFollowsEveryLiveBallAndTheColourAndNothingElse) {
  BallState* a = pool().GetBall();
  BallState* b = pool().GetBall();
  for (BallState* s : {a, b}) {
    s->gameObject()->transform().SetPosition(glm::vec3(500.f + float(s == b), 0.f, 0.f));
    s->gameObject()->SetActive(true);
  }
  Time::SetTimeScale(0);  // nothing moves between the hashes
  Frame();
  const uint64_t h = pool().StateHash();
  EXPECT_EQ(pool().StateHash(), h) << "the hash only reads";

  // A ball still in the pool is not in play: moving it changes nothing.
  BallState* idle = pool().GetBall();
  pool().ReturnBall(idle);
  idle->gameObject()->transform().SetPosition(glm::vec3(-700.f, 3.f, 0.f));
  EXPECT_EQ(pool().StateHash(), h);

  // One bit of one live ball's velocity, position or colour state.
  const glm::vec3 v = a->myRb->velocity();
  a->myRb->SetVelocity(glm::vec3(v.x, std::nextafter(v.y, 1.f), v.z));
  EXPECT_NE(pool().StateHash(), h) << "velocity";
  a->myRb->SetVelocity(v);
  EXPECT_EQ(pool().StateHash(), h);
  b->SetCalcLevel(b->GetCalcLevel() + 1);
  EXPECT_NE(pool().StateHash(), h) << "the gates a ball may still pass";
  b->SetCalcLevel(b->GetCalcLevel() - 1);
  b->gameObject()->layer = kMergeLayer;
  EXPECT_NE(pool().StateHash(), h) << "gathered by a cup";
  b->gameObject()->layer = kBallLayer;
  EXPECT_EQ(pool().StateHash(), h);
  BallController::instance->ChangeColor();
  ASSERT_FALSE(BallController::instance->GetBallColor());
  EXPECT_NE(pool().StateHash(), h) << "the balls' colour";
  BallController::instance->ResetBallController();
  EXPECT_EQ(pool().StateHash(), h);

  // Two balls swap their velocities: the order is the pool's, so the hash
  // sees which ball moves how.
  a->myRb->SetVelocity(glm::vec3(1, 0, 0));
  b->myRb->SetVelocity(glm::vec3(0, 1, 0));
  const uint64_t h2 = pool().StateHash();
  a->myRb->SetVelocity(glm::vec3(0, 1, 0));
  b->myRb->SetVelocity(glm::vec3(1, 0, 0));
  EXPECT_NE(pool().StateHash(), h2);
  a->myRb->SetVelocity(v);
  b->myRb->SetVelocity(v);
  ASSERT_EQ(pool().StateHash(), h);

  // A ball taken out of play.
  pool().ReturnBall(b);
  b->gameObject()->SetActive(false);
  EXPECT_NE(pool().StateHash(), h);
  Time::SetTimeScale(1);
}

}  // namespace
}  // namespace md
