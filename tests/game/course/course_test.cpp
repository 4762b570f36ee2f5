// The course pieces in the game scene: gates, the goal cup, transfer cups,
// count walls, moving bars and wind. Balls come from the real pool; the
// trigger handlers are called as the physics calls them, so each case shows
// one rule without a pile of balls in the way.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/camera/camera_shake.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/haptics.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/animator.h"
#include "engine/ui/graphic.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/course/calc_brick.h"
#include "game/course/count_wall.h"
#include "game/course/goal_check.h"
#include "game/course/next_cup.h"
#include "game/course/object_tweens.h"
#include "game/course/over_count_rules.h"
#include "game/course/pour_rules.h"
#include "game/course/wind_area.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_list_controller.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_rules.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// Each test loads the real game scene at a chosen level, takes balls from its pool, hands their
// colliders straight to the trigger handlers of gates, cups and walls, and then compares the HUD's
// live count, the pool and the pieces' own state with the rule under test. Load must come first,
// since the helpers dereference scene singletons and the stage layout. The live count and the
// number of balls out of the pool are separate figures, so tests set the first by hand. The loaded
// level and the current preference store are global, and TearDown puts both back.
class CourseTest : public test::EngineTest {
 protected:
  // The scene's preferences live in the fixture itself. Load installs the store by pointer, so
  // TearDown must take it out again before the fixture is destroyed.
  PreferenceStore prefs;

  // Tests that load the scene once per case also call this by hand, and the framework calls it
  // once more at the end. It must therefore stay harmless when run twice, which it is as long as
  // it just resets globals.
  void TearDown() override {
    PlayOptions::Current().level = -1;
    PreferenceStore::SetCurrent(nullptr);
  }

  // The game scene at a stage level; the first frame lays out the stage.
  void Load(int level) {
    // The seed, the level and the preference store have to be in place before the scene loads and
    // runs its first frame. The fixed seed gives each load the same random choices, so a test sees
    // the same stage in each run.
    Random::Seed(7);
    PlayOptions::Current().level = level;
    Input::Reset();
    PreferenceStore::SetCurrent(&prefs);
    engine.SetScenesDir(fs::path(MD_SOURCE_DIR) / "scenes");
    std::string err;
    ASSERT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    Frame();
  }

  BallPoolingManager& pool() { return *BallPoolingManager::instance; }
  UIManager& ui() { return *UIManager::instance; }
  // Counts the balls handed out, by subtraction, whether or not they are switched on. A ball taken
  // with GetBall() counts from that moment, so tests read this after they have made their own
  // balls and compare differences.
  int ActiveBalls() { return BallPoolingManager::kPoolSize - pool().pooled(); }

  // A ball of the level, switched on far from every piece and held there.
  BallState* Ball(int level, glm::vec3 at = glm::vec3(40, 400, -1.5f)) {
    // The ball is placed before it is switched on, so it never acts at the spot where it last lay.
    // Taking it leaves the HUD's live count alone: a test that wants the ball counted sets the
    // number through SetNewBallCount.
    BallState* b = pool().GetBall();
    EXPECT_NE(b, nullptr);
    b->transform().SetPosition(at);
    b->gameObject()->SetActive(true);
    b->SetCalcLevel(level);
    // A kinematic ball stays where it is put, whatever the gravity. Tests that count the balls in
    // play skip kinematic ones as held, so a ball that should count there has to be set free
    // first.
    if (b->myRb) b->myRb->SetKinematic(true);
    return b;
  }
  Collider* Col(BallState* b) { return b->myCol; }

  Object* Holder(int slot) { return StageManager::instance->stageList[size_t(slot)]->Holder(); }
  template <class T>
  T* Piece(int slot) {
    // Searches everything under the slot's holder and gives the first match, or null when the
    // segment has no such piece. Callers assert on the result, as the slot numbers depend on the
    // level loaded.
    std::vector<T*> found;
    Holder(slot)->GetComponentsInChildren<T>(found);
    return found.empty() ? nullptr : found.front();
  }
  CalcBrick* Gate(int slot, int index) {
    return Holder(slot)->child(index)->GetComponent<CalcBrick>();
  }

  // A ball enters and leaves a gate, as the physics reports it.
  void Pass(CalcBrick* gate, BallState* b) {
    // The entry can take the ball out of play, as a gate of the other colour does. A ball that is
    // switched off no longer leaves the gate, so the exit is sent just for one that is still
    // active.
    gate->OnTriggerEnter(Col(b));
    if (b->gameObject()->activeInHierarchy()) gate->OnTriggerExit(Col(b));
  }
  // Looks at the HUD's routine and not at the retry button, so it notices a failure before the
  // button is up. Tests that wait for the outcome read retryBtn instead.
  bool Failing() { return ui().IsRoutineRunning("RetryBtnDelay"); }
};

// ---------------------------------------------------------------- gates

TEST_F(CourseTest, AGateMultipliesOnlyBallsOfItsLevelAndRaisesTheirLevel) {
  Load(1);
  struct Case {
    int gateLevel, gateValue, ballLevel;
    int countChange, levelAfter;
  };
  // The passing ball is itself one of the gate's value, so a gate of value v adds v - 1 balls: 3
  // gives +2, 4 gives +3 and 1 gives none. A level that differs from the gate's, above or below,
  // leaves both the count and the ball's level as they were.
  const Case cases[] = {
      {1, 3, 1, +2, 2},  // its own level: two copies beside the ball
      {1, 3, 0, 0, 0},   // the level above: ignored
      {1, 3, 2, 0, 2},   // a ball that already passed a gate of this segment: ignored
      {0, 1, 0, 0, 1},   // value 1: the level rises, nothing is spawned
      {0, 4, 0, +3, 1},
  };
  CalcBrick* gate = Gate(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gate level " << c.gateLevel << " value " << c.gateValue
                                    << ", ball " << c.ballLevel);
    gate->calcLevel = c.gateLevel;
    gate->calcValue = c.gateValue;
    BallState* b = Ball(c.ballLevel);
    // Both figures are read after the test ball is taken, so it does not show up in the
    // differences. Checking the count and the pool together catches a copy that is counted but not
    // spawned, and the reverse.
    const int count = ui().GetBallCount(), active = ActiveBalls();
    Pass(gate, b);
    EXPECT_EQ(ui().GetBallCount() - count, c.countChange);
    EXPECT_EQ(ActiveBalls() - active, c.countChange);
    EXPECT_EQ(b->GetCalcLevel(), c.levelAfter);
  }
  // The copies leave at the next level, so the second gate of the row ignores them too.
  gate->calcLevel = 0;
  gate->calcValue = 3;
  BallState* b = Ball(0);
  Pass(gate, b);
  // Read after the first gate has added its two copies, so that a further rise can come from the
  // second gate alone.
  const int count = ui().GetBallCount();
  Pass(Gate(0, 1), b);
  EXPECT_EQ(ui().GetBallCount(), count);
}

// The hidden gate is set up by hand, then given a ball in the starting colour, which it refuses.
// The refusal has three effects to keep together: the text shows the real value, the ball goes
// back to the pool switched off, and the live count drops by one.
TEST_F(CourseTest, ABallOfTheOtherColourRevealsAHiddenGateAndIsTakenOut) {
  Load(2);  // past the levels whose first wrong gate stops the game for the colour lesson
  CalcBrick* gate = Gate(0, 0);
  // The gate is off while its fields change because it reads them when it is enabled: that is when
  // it draws a value from 5 to 8 and hides it behind the question marks. Setting the fields on an
  // enabled gate would miss that step.
  gate->SetEnabled(false);
  gate->isRandom = true;
  gate->isDefault = false;
  gate->SetEnabled(true);
  EXPECT_EQ(gate->myText->text, "???");
  EXPECT_GE(gate->calcValue, 5);
  EXPECT_LE(gate->calcValue, 8);
  BallState* b = Ball(0);
  const int count = ui().GetBallCount(), pooled = pool().pooled();
  gate->OnTriggerEnter(Col(b));
  EXPECT_EQ(gate->myText->text, "X" + std::to_string(gate->calcValue));
  EXPECT_FALSE(b->gameObject()->activeSelf());
  EXPECT_EQ(pool().pooled(), pooled + 1);
  EXPECT_EQ(ui().GetBallCount(), count - 1);
  // The text flashes red and comes back to white.
  Frames(2);
  // White has equal red and green, so a gap between the two channels means that the text is tinted
  // red. Two frames give the flash time to move away from white.
  EXPECT_GT(gate->myText->color.r - gate->myText->color.g, 0.1f);
  RunFor(0.3);
  EXPECT_FLOAT_EQ(gate->myText->color.g, 1.f);
}

TEST_F(CourseTest, TheConeShowsExactlyWhileTheGateRefusesTheBallsColour) {
  Load(1);
  CalcBrick* a = Gate(1, 0);  // the second segment of level 1 wants the other colour
  ASSERT_FALSE(a->isDefault);
  EXPECT_TRUE(a->coneSet->activeSelf());
  BallController::instance->isTouch = true;
  BallController::instance->ChangeColor();
  RunFor(0.1);
  EXPECT_FALSE(a->coneSet->activeSelf()) << "the balls now have the gate's colour";
  // The first segment's gate takes the starting colour, so the same switch that clears one cone
  // has to raise the other. Checking both directions rules out a switch that merely hides cones.
  EXPECT_TRUE(Gate(0, 0)->coneSet->activeSelf());
}

// Feeds one ball to a last gate just below and just at the limit. The first entry settles the
// gate's mode for the stage, so each count needs a gate that has not been entered yet.
TEST_F(CourseTest, TheLastGateEntersOverCountModeAt300LiveBallsAndNotAt299) {
  Load(0);
  for (int live : {299, 300}) {
    SCOPED_TRACE(live);
    // The two gates of the last row serve one case each: index 0 for 299 and index 1 for 300.
    CalcBrick* gate = Gate(2, live - 299);
    gate->calcValue = 3;
    gate->SetLastBrick();
    ui().SetNewBallCount(live);
    BallState* b = Ball(2);
    // The entry is sent without an exit, which separates the modes. An ordinary gate adds its
    // copies at the exit, so 299 stays 299, while the over-count mode books the 3 - 1 = 2 owed
    // copies at once and 300 becomes 302.
    gate->OnTriggerEnter(Col(b));
    const bool over = live >= 300;
    EXPECT_EQ(gate->isOverCnt, over);
    EXPECT_EQ(gate->isLast, over) << "a gate below 300 becomes ordinary for the stage";
    EXPECT_EQ(ui().GetBallCount(), over ? live + 2 : live) << "owed copies count at the entry";
    EXPECT_EQ(ui().overCnt, 300);
  }
}

// With value 2 each ball owes one copy, which keeps the sums plain. An early ball adds one at its
// entry and one more at its exit; from the 21st on, the exit adds nothing and the copy waits for
// the delayed release.
TEST_F(CourseTest, InOverCountModeOnlyTheFirst20ExitsSpawnAtOnce) {
  Load(0);
  CalcBrick* gate = Gate(2, 0);
  gate->calcValue = 2;
  gate->SetLastBrick();
  ui().SetNewBallCount(400);
  // Keep the crowd check waiting, so nothing is released meanwhile.
  std::vector<BallState*> crowd;
  // The 25 balls stand in a row 12 above the gate, 0.6 apart from x -8 to 6.4. They have level 9,
  // which is not the level of this gate, and being kinematic they stay there as long as the test
  // needs them.
  for (int i = 0; i < 25; ++i)
    crowd.push_back(Ball(9, glm::vec3(-8 + 0.6f * i, gate->transform().position().y + 12, -1.5f)));
  Frame();
  for (int i = 0; i < 20; ++i) Pass(gate, Ball(2));
  const int count = ui().GetBallCount(), active = ActiveBalls();
  EXPECT_EQ(count, 400 + 20 + 20) << "20 owed at entry, 20 spawned at exit";
  // This ball's entry and exit are sent one at a time so that each effect can be read alone. The
  // single extra active ball at the end is this ball itself, and its level still rises although
  // nothing is spawned.
  BallState* late = Ball(2);
  gate->OnTriggerEnter(Col(late));
  EXPECT_EQ(ui().GetBallCount(), count + 1) << "the 21st ball still owes its copy";
  gate->OnTriggerExit(Col(late));
  EXPECT_EQ(ui().GetBallCount(), count + 1);
  EXPECT_EQ(ActiveBalls(), active + 1) << "the 21st exit spawns nothing";
  EXPECT_EQ(late->GetCalcLevel(), 3);
}

// Checks the arithmetic of the release alone, with no scene loaded. Up to 999 owed copies come out
// one for one. From 1000 on, fewer balls come out and addValue goes up, with their product never
// above the debt in these cases: 2500 owed gives 500 balls with 5, and 1234 gives 408 with 3, or
// 1224.
TEST_F(CourseTest, AThousandOwedCopiesAreThinned) {
  struct Case {
    int owed, k, balls, addValue;
  };
  const Case cases[] = {
      {999, 4, 999, 1}, {1000, 4, 450, 2}, {1000, 5, 500, 2}, {2500, 5, 500, 5}, {1234, 4, 408, 3},
  };
  for (const Case& c : cases) {
    const over_count_rules::Release r = over_count_rules::ThinRelease(c.owed, c.k);
    EXPECT_EQ(r.balls, c.balls) << c.owed << " owed, k " << c.k;
    EXPECT_EQ(r.addValue, c.addValue) << c.owed << " owed, k " << c.k;
  }
}

// Runs the delayed release from end to end: a crowd blocks it, entries pile up a debt, the crowd
// goes, and the routine pays the debt out. The two cases sit on either side of the thinning limit
// of 1000.
TEST_F(CourseTest, TheDelayedReleaseWaitsForTheCrowdThenReleasesTheOwedBalls) {
  struct Case {
    int value, entries;
    std::vector<int> released;  // the possible releases
    int addValue;
  };
  // Value 4 owes 3 copies a ball, so 333 entries owe 999 and are released in full. Value 5 owes 4,
  // so 250 entries owe exactly 1000 and are thinned. Both 450 and 500 are accepted because
  // ThinRelease gives the one for k 4 and the other for k 5.
  const Case cases[] = {{4, 333, {999}, 1}, {5, 250, {450, 500}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Load(0);
    CalcBrick* gate = Gate(2, 0);
    gate->calcValue = c.value;
    gate->SetLastBrick();
    ui().SetNewBallCount(300);
    const float y = gate->transform().position().y;
    std::vector<BallState*> crowd;
    for (int i = 0; i < 25; ++i) crowd.push_back(Ball(9, glm::vec3(-8 + 0.6f * i, y + 12, -1.5f)));
    Frame();
    for (int i = 0; i < c.entries; ++i) gate->OnTriggerEnter(Col(Ball(2)));
    RunFor(0.5);
    // delayBallCnt holds the balls that entered, not the copies they owe. The live count already
    // includes the whole debt, 300 + 999 = 1299 in the first case, though no copy is in play yet.
    EXPECT_EQ(gate->delayBallCnt, c.entries) << "nothing is released while the crowd stands";
    EXPECT_EQ(ui().GetBallCount(), 300 + c.entries * (c.value - 1));
    for (BallState* b : crowd) {
      pool().ReturnBall(b);
      b->gameObject()->SetActive(false);
    }
    // Read after the crowd is back in the pool. Taken earlier, the 25 returned balls would be
    // subtracted from the number released.
    const int before = ActiveBalls();
    int released = 0;
    // Waits for the release routine to end by itself, because the debt is paid out over many
    // frames. The limit of 600 frames keeps a routine that never ends from hanging the test.
    for (int f = 0; f < 600 && gate->IsRoutineRunning("OverBallStartCheck"); ++f) {
      Frame();
    }
    released = ActiveBalls() - before;
    EXPECT_TRUE(std::find(c.released.begin(), c.released.end(), released) != c.released.end())
        << released;
    EXPECT_EQ(ui().addValue, c.addValue);
    // Puts the globals back before the next case loads the scene again, which gives that case a
    // fresh gate and a full pool.
    TearDown();
  }
}

TEST_F(CourseTest, CopiesFromBallsNeverUsedYetStartWithTheSpeedTheGateGivesThem) {
  // Every launch starts with balls that were never switched on.
  Load(1);
  {
    SCOPED_TRACE("a ball leaves an X5 gate");
    CalcBrick* gate = Gate(0, 0);
    gate->calcValue = 5;
    BallState* b = Ball(0);
    // Ball() hands out a held body, so it is let go before it gets the velocity that the copies
    // are to inherit by half.
    b->myRb->SetKinematic(false);
    b->myRb->SetVelocity(glm::vec3(1, -8, 0));
    std::vector<BallState*> copies;
    // Notes the first four balls that are still switched off, in pool order, since an X5 gate
    // makes four copies. The check that they are active after the exit confirms that these are the
    // ones the pool handed out.
    for (BallState* c : pool().balls()) {
      if (c->gameObject()->activeSelf() || int(copies.size()) == 4) continue;
      copies.push_back(c);
    }
    // No frame runs between the exit and the reading, so gravity has not yet changed the copies
    // and their velocity can be compared exactly: half of (1, -8, 0) is (0.5, -4, 0).
    gate->OnTriggerExit(Col(b));
    for (BallState* c : copies) {
      ASSERT_TRUE(c->gameObject()->activeSelf());
      EXPECT_EQ(c->myRb->velocity(), glm::vec3(0.5f, -4, 0)) << "half the leaving ball's";
    }
  }
  {
    SCOPED_TRACE("the over-count mode's delayed release");
    CalcBrick* gate = Gate(2, 0);
    gate->calcValue = 3;
    gate->SetLastBrick();
    ui().SetNewBallCount(300);
    // A crowd around the gate holds the release back while the balls enter.
    const float y = gate->transform().position().y;
    std::vector<BallState*> crowd;
    for (int i = 0; i < 25; ++i) crowd.push_back(Ball(9, glm::vec3(-8 + 0.6f * i, y + 12, -1.5f)));
    for (int i = 0; i < 3; ++i) gate->OnTriggerEnter(Col(Ball(2)));
    for (BallState* b : crowd) {
      pool().ReturnBall(b);
      b->gameObject()->SetActive(false);
    }
    // Keeps one entry per pool ball, in the pool's order: the ball if it was already active, null
    // if it was free. The loop below walks both lists by the same index, so a null entry whose
    // ball is now active marks a released copy.
    std::vector<BallState*> before;
    for (BallState* c : pool().balls())
      before.push_back(c->gameObject()->activeSelf() ? c : nullptr);
    // The first step of six, read in the frame it comes (the physics steps
    // before the routines run).
    int released = 0;
    for (int f = 0; f < 60 && released == 0; ++f) {
      Frame();
      for (size_t i = 0; i < before.size(); ++i) {
        BallState* c = pool().balls()[i];
        if (before[i] || !c->gameObject()->activeSelf()) continue;
        ++released;
        EXPECT_EQ(c->myRb->velocity(), glm::vec3(0, -3, 0));
      }
    }
    // Three balls entered and each owes 3 - 1 = 2 copies, so the debt of six comes out in a single
    // step.
    EXPECT_EQ(released, 6);
  }
}

// A debt left over from a failed try must not leak into the next one. The reset has to end the
// mode and its release routine, and afterwards the same gate has to work as an ordinary one.
TEST_F(CourseTest, TheOverCountModeEndsWithAFailedStage) {
  Load(0);
  CalcBrick* gate = Gate(2, 0);
  gate->calcValue = 3;
  gate->SetLastBrick();
  ui().SetNewBallCount(300);
  gate->OnTriggerEnter(Col(Ball(2)));
  ASSERT_TRUE(gate->isOverCnt);
  // The stage fails; the retry resets it.
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FALSE(gate->isOverCnt);
  EXPECT_FALSE(gate->IsRoutineRunning("OverBallStartCheck"));
  // The retry: 10 balls through the gate, as an ordinary gate since the count is low.
  ui().SetNewBallCount(5);
  const int active = ActiveBalls();
  for (int i = 0; i < 10; ++i) Pass(gate, Ball(2));
  // Ten balls add two copies each to a live count of 5, which makes 25. The ten themselves are
  // missing from that number because Ball() does not count them, but they do show in the pool's
  // figure below.
  EXPECT_EQ(ui().GetBallCount(), 25);
  EXPECT_EQ(ActiveBalls(), active + 10 + 20) << "every ball counted is in play";
}

// Empties the pool down to one ball and then asks a gate for three copies. The live count has to
// follow the copies really placed, since a counted ball that does not exist could never arrive,
// and the goal would wait for it.
TEST_F(CourseTest, AGateAtAnEmptyPoolCountsOnlyTheCopiesPlaced) {
  Load(1);
  CalcBrick* gate = Gate(0, 0);
  gate->calcValue = 4;
  BallState* b = Ball(0);
  std::vector<BallState*> taken;
  while (pool().pooled() > 1) taken.push_back(pool().GetBall());
  const int count = ui().GetBallCount();
  Pass(gate, b);
  EXPECT_EQ(ui().GetBallCount(), count + 1) << "one copy from the last pooled ball, two skipped";
  EXPECT_EQ(pool().pooled(), 0);
}

// Here the physics drives the gate and no handler is called by hand. The ball comes straight from
// the pool, not from Ball(), so it is free to fall the 3 units to the gate and set off the trigger
// itself.
TEST_F(CourseTest, BallsFallingThroughAGateAreMultipliedByIt) {
  Load(1);  // no colour lesson triggers in the course
  CalcBrick* gate = Gate(0, 0);
  gate->calcValue = 3;
  const glm::vec3 at = gate->transform().position() + glm::vec3(0, 3, 0);
  BallState* b = pool().GetBall();
  b->transform().SetPosition(at);
  b->gameObject()->SetActive(true);
  const int count = ui().GetBallCount();
  RunFor(1.0);
  EXPECT_EQ(b->GetCalcLevel(), 1) << "the gate's trigger reached the gate";
  EXPECT_EQ(ui().GetBallCount(), count + 2);
}

// A bad value in the scene data has to stop the load, not show up later in play. The message is
// checked for the object's path and for the field's name, so that whoever edits the scene can find
// the entry.
TEST_F(CourseTest, AGateValueAboveNineIsRefusedWhenTheSceneLoads) {
  const nlohmann::json doc = {
      {"objects",
       {{{"name", "Gates"},
         {"children",
          {{{"name", "Gate"}, {"components", {{{"type", "CalcBrick"}, {"calcValue", 10}}}}}}}}}}};
  std::string err;
  EXPECT_FALSE(engine.LoadSceneFromJson(doc, "gates.json", &err));
  EXPECT_NE(err.find("/Gates/Gate"), std::string::npos) << err;
  EXPECT_NE(err.find("calcValue"), std::string::npos) << err;
}

// ---------------------------------------------------------------- goal cup

// The goal subscribes to the hub's stage reset when it starts and raises the
// clear through it: a scene without the hub is refused when it loads. Every
// other manager it calls on (HUD, pool, sound, vibration, stage layout) it
// checks: beside the hub alone it takes its balls and ends its stage.
TEST_F(CourseTest, TheGoalNeedsTheHubAndRunsWithoutTheOtherManagers) {
  const nlohmann::json goal = {{"name", "Goal"}, {"components", {{{"type", "GoalCheck"}}}}};
  const nlohmann::json ball = {{"name", "Ball"},
                               {"tag", "Ball"},
                               {"components",
                                {{{"type", "BallState"}},
                                 {{"type", "SphereCollider"}},
                                 {{"type", "Rigidbody"}, {"isKinematic", true}}}}};
  std::string err;
  // The load itself fails, before a single frame has run, and the message names both the object
  // and what it lacks.
  EXPECT_FALSE(engine.LoadSceneFromJson({{"objects", {goal, ball}}}, "goal.json", &err));
  EXPECT_NE(err.find("/Goal: GoalCheck needs a GameEventManager in the scene"), std::string::npos)
      << err;

  const nlohmann::json hub = {{"name", "Hub"}, {"components", {{{"type", "GameEventManager"}}}}};
  ASSERT_TRUE(engine.LoadSceneFromJson({{"objects", {hub, goal, ball}}}, "goal.json", &err)) << err;
  Frame();
  GoalCheck* cup = engine.FindObjectOfType<GoalCheck>();
  BallState* b = engine.FindObjectOfType<BallState>();
  ASSERT_TRUE(cup && b && b->myCol);
  cup->OnTriggerEnter(b->myCol);
  EXPECT_EQ(cup->currentCnt, 1);
  // The single ball has arrived and nothing else is on its way, so the goal's own check loop has
  // to settle the stage with no HUD or pool to ask.
  RunFor(5);
  EXPECT_TRUE(cup->isClear) << "with no ball on its way the check loop ends the stage";
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FALSE(cup->isClear) << "the hub's reset reached the goal";
}

// The live count is set to the number of arrivals, so the last ball to enter is also the last one
// alive and the goal decides at once. The cases are one ball short of the clearing count and
// exactly at it.
TEST_F(CourseTest, TheGoalClearsAt50ArrivalsAndFailsAt49) {
  for (int arrivals : {49, 50}) {
    SCOPED_TRACE(arrivals);
    Load(0);
    GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
    int clears = 0;
    GameEventManager::instance->clearStage.AddListener([&] { ++clears; });
    ui().SetNewBallCount(arrivals);
    for (int i = 0; i < arrivals; ++i) goal->OnTriggerEnter(Col(Ball(3)));
    // isClear is true for 49 as well: it says that the goal has settled the stage, not that the
    // player won. The clear event, the effect and the retry button tell the two outcomes apart.
    EXPECT_TRUE(goal->isClear) << "the last live ball decides";
    RunFor(2.2);
    const bool clear = arrivals >= 50;
    EXPECT_EQ(clears, clear ? 1 : 0);
    EXPECT_EQ(goal->clearEffectSet->activeSelf(), clear);
    EXPECT_EQ(ui().retryBtn->activeSelf(), !clear);
    EXPECT_EQ(ui().fillCnt, arrivals);
    TearDown();
  }
}

TEST_F(CourseTest, ABallReEnteringTheGoalIsNotCountedAgain) {
  Load(0);
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  // With 100 live balls a single arrival cannot settle the stage, so the second entry meets a goal
  // that is still counting.
  ui().SetNewBallCount(100);
  BallState* b = Ball(3);
  goal->OnTriggerEnter(Col(b));
  goal->OnTriggerEnter(Col(b));
  EXPECT_EQ(goal->currentCnt, 1);
  EXPECT_EQ(ui().fillCnt, 1);
}

TEST_F(CourseTest, TheGoalSinksUntilThe150thBallThenOpens) {
  Load(0);
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  ui().SetNewBallCount(1000);
  const float y0 = goal->transform().position().y;
  // Opening the goal multiplies the gravity that is in force at the time, so the starting value is
  // read first and the result is checked as a ratio.
  const float g0 = Physics::gravity().y;
  // A ball not yet counted, held just above the goal, keeps its check loop waiting.
  const glm::vec3 above = goal->transform().position() + glm::vec3(0, 20, 0);
  Ball(3, above);
  for (int i = 0; i < 149; ++i) goal->OnTriggerEnter(Col(Ball(3, above)));
  // Each arrival lowers the goal by 0.035, and 149 x 0.035 = 5.215. The next ball opens the box
  // instead, and the goal then drops the rest of the way to its end height.
  EXPECT_NEAR(goal->transform().position().y, y0 - 5.215f, 1e-3f);
  EXPECT_FALSE(goal->lastBoxAnim->GetBool("IsOpen"));
  goal->OnTriggerEnter(Col(Ball(3, above)));
  EXPECT_TRUE(goal->lastBoxAnim->GetBool("IsOpen"));
  EXPECT_FLOAT_EQ(Physics::gravity().y, g0 * 1.8f);
  RunFor(1.2);
  EXPECT_NEAR(goal->transform().localPosition().y, -12.5f, 1e-3f);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.03f) << "1000 live balls when the goal has dropped";
}

TEST_F(CourseTest, TheCheckLoopEndsTheStageWhenNoBallIsLeftAboveTheGoal) {
  Load(0);
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  ui().SetNewBallCount(80);  // more than will ever arrive
  for (int i = 0; i < 60; ++i) goal->OnTriggerEnter(Col(Ball(3)));
  EXPECT_FALSE(goal->isClear);
  // The goal looks for balls above it at intervals. By 0.35 s it has looked once and by 0.65 s
  // twice, and it takes two empty looks in a row so that a short gap in the stream of balls does
  // not end the stage.
  RunFor(0.35);
  EXPECT_FALSE(goal->isClear) << "one empty look does not decide";
  RunFor(0.3);
  EXPECT_TRUE(goal->isClear) << "the second empty look in a row does";
  EXPECT_EQ(ui().GetBallCount(), 60) << "the live count becomes the arrivals";
}

// When the goal settles the stage, the live count falls to the arrivals, here from 10 to 3. Balls
// that still lie in the course are then no longer counted and have to be switched off, or more
// balls would be in play than the count says.
TEST_F(CourseTest, BallsLeftInTheCourseWhenTheGoalSettlesTheCountLeavePlay) {
  Load(0);
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  ui().SetNewBallCount(10);
  for (int i = 0; i < 3; ++i) goal->OnTriggerEnter(Col(Ball(3)));
  // Two counted balls lie still far above the goal, where the check does not look.
  Physics::SetGravity(glm::vec3(0));
  std::vector<BallState*> left = {Ball(1, {-5, -20, -1.5f}), Ball(2, {5, -60, -1.5f})};
  // Set free so that they count as balls in play, while the lack of gravity keeps them where they
  // lie.
  for (BallState* b : left) b->myRb->SetKinematic(false);
  RunFor(0.65);
  ASSERT_TRUE(goal->isClear);
  EXPECT_EQ(ui().GetBallCount(), 3);
  int inPlay = 0;  // the box's own balls (held, kinematic) aside
  engine.ForEachObject([&](Object& o) {
    BallState* b = o.GetComponent<BallState>();
    if (b && o.activeInHierarchy() && b != pool().playerBall && !b->myRb->isKinematic) ++inPlay;
  });
  for (BallState* b : left) EXPECT_FALSE(b->gameObject()->activeSelf());
  EXPECT_EQ(inPlay, 0) << "the goal's balls are kinematic here; nothing else is left in play";
}

// The stage may be given up once the balls at rest make up the whole live count. If the count is
// larger, the rest may sit in a cup, and a held ball may still be dropped, so in both cases the
// goal has to go on waiting.
TEST_F(CourseTest, BallsAtRestShortOfTheGoalFailTheStageOnlyWhenNothingCanMoveThem) {
  struct Case {
    const char* what;
    int count;     // the live count
    bool boxBall;  // one ball still held in the box
    bool fails;
  };
  const Case cases[] = {
      {"three balls lie still in the course, the count is three", 3, false, true},
      {"a cup holds two more of the count and waits for its drag", 5, false, false},
      {"a ball is still in the box, waiting for the drop", 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(0);
    GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
    // Sends the balls that are already active back to the pool, apart from the player's own, so
    // that the three placed below are the ones the goal finds in the course.
    engine.ForEachObject([&](Object& o) {
      BallState* b = o.GetComponent<BallState>();
      if (b && o.activeSelf() && b != pool().playerBall) {
        pool().ReturnBall(b);
        o.SetActive(false);
      }
    });
    Physics::SetGravity(glm::vec3(0));
    for (int i = 0; i < 3; ++i)
      Ball(1, {-6.f + 4.f * float(i), -20, -1.5f})->myRb->SetKinematic(false);
    if (c.boxBall) Ball(1, {0, 10, -1.5f});  // held: kinematic
    ui().SetNewBallCount(c.count);
    // The failure has to fall between 4 s and 8 s of rest. The first half proves that it is not
    // too early, the second that it comes at all.
    RunFor(4.0);
    EXPECT_FALSE(Failing()) << "nothing fails while the balls have lain still only 4 s";
    RunFor(4.0);
    EXPECT_EQ(goal->isClear, c.fails);
    EXPECT_EQ(ui().retryBtn->activeSelf(), c.fails) << "the retry button";
  }
}

TEST_F(CourseTest, ALoneLeadBallDoesNotEndTheStageWhileThePackIsStillFalling) {
  Load(0);
  GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
  const glm::vec3 at = goal->transform().position();
  // The pack is still high above the check box, falling; past every gate's level.
  const int pack = 60;
  // Sixty balls in rows of 11, spaced 1.2 apart from x -6 to 6, with the lowest row 60 above the
  // goal. They are set free and already falling, so the goal has to take their movement as a sign
  // that more arrivals are coming.
  for (int i = 0; i < pack; ++i) {
    BallState* b =
        Ball(6, at + glm::vec3(-6.f + 1.2f * float(i % 11), 60.f + 1.2f * float(i / 11), 0.f));
    b->myRb->SetKinematic(false);
    b->myRb->SetVelocity(glm::vec3(0, -5, 0));
  }
  ui().SetNewBallCount(pack + 1);
  goal->OnTriggerEnter(Col(Ball(6)));  // the lead ball
  RunFor(1.0);
  EXPECT_FALSE(goal->isClear) << "the box is empty, but the pack is on its way";
  // Runs until the goal settles, for at most 1200 frames. Of the 61 live balls 50 have to arrive,
  // so a few may be lost on the way without failing the test.
  for (int i = 0; i < 60 * 20 && !goal->isClear; ++i) Frame();
  ASSERT_TRUE(goal->isClear);
  EXPECT_GE(goal->currentCnt, stage_rules::kClearCount) << "the pack arrived";
  EXPECT_FALSE(ui().retryBtn->activeSelf());
}

// A ball that has stopped above the cup may delay the end but must not block it for good. The
// second position, 8.5 from the middle, lies close to the edge at 10 and checks that the goal
// looks across its whole width.
TEST_F(CourseTest, ABallAtRestAboveTheCupHoldsTheStageOnlyForTheStillTime) {
  struct Case {
    const char* what;
    float x;
  };
  // The goal cup and its channel are 20 wide.
  const Case cases[] = {{"in the middle of the channel", 0.f},
                        {"at the side of the channel", 8.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(0);
    GoalCheck* goal = engine.FindObjectOfType<GoalCheck>();
    Physics::SetGravity(glm::vec3(0));
    // On a peg, say: it has stopped and nothing moves it again.
    Ball(6, goal->transform().position() + glm::vec3(c.x, 10, 0))->myRb->SetKinematic(false);
    ui().SetNewBallCount(10);
    for (int i = 0; i < 3; ++i) goal->OnTriggerEnter(Col(Ball(6)));
    RunFor(2.0);
    EXPECT_FALSE(goal->isClear) << "a ball that has just stopped above the cup may still arrive";
    // Waits well past the goal's own still time, read from its field so that the test follows a
    // change of that setting. The final count is the three arrivals: the stopped ball is written
    // off with the others that are missing.
    RunFor(2.0 + goal->stillFailSeconds);
    EXPECT_TRUE(goal->isClear) << "it has lain still for the still time";
    EXPECT_EQ(ui().GetBallCount(), 3);
    TearDown();
  }
}

// ---------------------------------------------------------------- transfer cups

class CupTest : public CourseTest {
 protected:
  // Points into the loaded scene. Tests with several cases call SetUp again for each one, which
  // loads a new scene and finds the cup anew; a pointer kept from the case before would be stale.
  NextCup* cup = nullptr;
  void SetUp() override {
    Load(2);
    cup = Piece<NextCup>(1);
    ASSERT_NE(cup, nullptr);
    BallMove::instance->StopRoutine("StartTouchDelay");  // the box stays unarmed
  }
  // Poured balls float where they appear and pass the gates below unchanged,
  // so what the cup poured stays countable.
  void Isolate() {
    Physics::SetGravity(glm::vec3(0));
    // A gate acts on balls of its own level, and no ball here reaches 99, so the two gates below
    // the cup neither multiply the poured balls nor change their level.
    for (int i = 0; i < 2; ++i) Gate(2, i)->calcLevel = 99;
  }
  // Fills the cup with `live` arrivals, waits until it may be grabbed.
  void Fill(int live) {
    // The cup counts as full when the live count has arrived, so both numbers are the same here.
    // The 0.6 s then cover the pause before it accepts a drag. A failed assertion ends this helper
    // alone, not the test that called it.
    ui().SetNewBallCount(live);
    for (int i = 0; i < live; ++i) cup->OnTriggerEnter(Col(Ball(2)));
    RunFor(0.6);
    ASSERT_TRUE(cup->IsWaitingForDrag());
  }
  // Touch, drag by dx screen pixels, let go.
  void DragAndRelease(float dx) {
    const glm::vec2 at(270, 480);
    // The press gets a frame of its own so that it is seen before the move. The pointer is then
    // held for 0.3 s while the cup follows, and it is let go at the same point, so the release
    // adds no further movement.
    Input::InjectPointer(true, at);
    Frame();
    Input::InjectMove(at + glm::vec2(dx, 0));
    RunFor(0.3);
    Input::InjectPointer(false, at + glm::vec2(dx, 0));
    Frame();
  }
};

TEST_F(CupTest, ItsSignCountsTheCaughtBallsThenWhatItWillPour) {
  ASSERT_NE(cup->countText, nullptr);
  Object* sign = cup->countText->gameObject()->parent();
  EXPECT_FALSE(sign->activeSelf()) << "empty: no sign";
  ui().SetNewBallCount(640);
  for (int i = 0; i < 12; ++i) cup->OnTriggerEnter(Col(Ball(2)));
  EXPECT_TRUE(sign->activeSelf());
  EXPECT_EQ(cup->countText->text, "12");
  // The remaining 628 arrivals bring the cup up to the live count of 640. From then on the sign
  // stops counting catches and shows the pour, which is the smaller of 640 and 500.
  for (int i = 12; i < 640; ++i) cup->OnTriggerEnter(Col(Ball(2)));
  RunFor(0.6);
  ASSERT_TRUE(cup->IsWaitingForDrag());
  EXPECT_EQ(cup->countText->text, "500") << "full: the pour, capped";
  DragAndRelease(60);
  RunFor(0.4);
  EXPECT_FALSE(sign->activeSelf()) << "poured";
}

// The cup keeps at most 80 real balls but goes on counting. The 81st entry sends the first one
// caught back to the pool, so currentCnt reads 81 while ballTemp holds 80. Being a child of the
// cup is what marks a ball as caught.
TEST_F(CupTest, The81stArrivalReturnsTheOldestCaughtBall) {
  ui().SetNewBallCount(1000);
  std::vector<BallState*> in;
  for (int i = 0; i < 81; ++i) {
    in.push_back(Ball(2));
    cup->OnTriggerEnter(Col(in.back()));
  }
  EXPECT_EQ(cup->currentCnt, 81);
  EXPECT_EQ(int(cup->ballTemp.size()), 80);
  EXPECT_FALSE(in.front()->gameObject()->activeSelf());
  EXPECT_EQ(in.front()->gameObject()->parent(), pool().GetBallParent());
  EXPECT_EQ(in[1]->gameObject()->parent(), cup->gameObject());
  // Already a child of the cup: a second entry is ignored.
  cup->OnTriggerEnter(Col(in[1]));
  EXPECT_EQ(cup->currentCnt, 81);
}

TEST_F(CupTest, APourReleasesTheLiveCountCappedAt500InBatches) {
  struct Case {
    int live, poured, firstBatch;
  };
  for (const Case& c : {Case{600, 500, 11}, Case{500, 500, 11}, Case{99, 99, 3}}) {
    SCOPED_TRACE(c.live);
    SetUp();
    Fill(c.live);
    DragAndRelease(60);
    Isolate();
    // The caught balls go back to the pool when the pour begins, so they are taken off beforehand.
    // What is active above this base is then exactly what has been poured.
    const int before = ActiveBalls() - int(cup->ballTemp.size());
    int first = -1;
    // An empty ballTemp shows that the caught balls are back in the pool. If that happens in a
    // frame before the first batch, the difference is still 0 and the loop goes on until balls
    // appear.
    for (int f = 0; f < 60 && first <= 0; ++f) {
      Frame();
      if (cup->ballTemp.empty()) first = ActiveBalls() - before;
    }
    EXPECT_EQ(first, c.firstBatch);
    RunFor(8);
    EXPECT_EQ(ui().GetBallCount(), c.poured);
    TearDown();
  }
  // Checks both sides of each limit: up to 99 balls leave in threes, from 100 in sevens and from
  // 400 in elevens.
  for (auto [n, batch] : {std::pair{99, 3}, {100, 7}, {399, 7}, {400, 11}, {500, 11}})
    EXPECT_EQ(pour_rules::BatchSize(n), batch) << n;
}

TEST_F(CupTest, ACupLetGoAtXZeroTurnsTheNegativeWay) {
  for (float dx : {0.f, 80.f}) {
    SCOPED_TRACE(dx);
    SetUp();
    Fill(10);
    DragAndRelease(dx);
    const bool right = cup->transform().position().x > 0;
    EXPECT_EQ(right, dx > 0);
    RunFor(0.2);  // halfway through the 0.4 s turn
    // The turned x axis shows which way the cup tips. Halfway through a turn of 180 degrees it
    // points straight up, with y near 1, for the positive way and straight down for the negative
    // way.
    const glm::vec3 side = cup->transform().rotation() * glm::vec3(1, 0, 0);
    EXPECT_EQ(side.y > 0.5f, right) << "+180 turns the cup's right side up first";
    EXPECT_EQ(side.y < -0.5f, !right);
    TearDown();
  }
}

// Five of ten live balls have arrived, so the cup is still filling. The drag must leave it in
// place with its five balls inside.
TEST_F(CupTest, ATouchBeforeTheCupIsFullNeitherGrabsNorPours) {
  ui().SetNewBallCount(10);
  for (int i = 0; i < 5; ++i) cup->OnTriggerEnter(Col(Ball(2)));
  DragAndRelease(60);
  RunFor(1);
  EXPECT_EQ(int(cup->ballTemp.size()), 5);
  EXPECT_FLOAT_EQ(cup->transform().localPosition().x, 0.f);
}

TEST_F(CupTest, AResetReturnsTheCaughtBallsToThePool) {
  ui().SetNewBallCount(100);
  std::vector<BallState*> in;
  for (int i = 0; i < 30; ++i) {
    in.push_back(Ball(2));
    cup->OnTriggerEnter(Col(in.back()));
  }
  GameEventManager::instance->OnFailStage(nullptr);
  Frame();
  for (BallState* b : in) {
    EXPECT_FALSE(b->gameObject()->activeSelf());
    EXPECT_EQ(b->gameObject()->parent(), pool().GetBallParent());
  }
  int active = 0;
  engine.ForEachObject([&](Object& o) {
    if (o.activeInHierarchy() && o.GetComponent<BallState>()) ++active;
  });
  // Each ball has to be either pooled or active. A ball lost by the reset would make the sum too
  // small, and one returned twice would make it too large.
  EXPECT_EQ(pool().pooled() + active, BallPoolingManager::kPoolSize);
}

TEST_F(CupTest, APourLeavesInPlayExactlyTheBallsTheLiveCountSays) {
  // Two counted balls never reached the cup: one rests above it, one fell past.
  BallState* above = Ball(2, cup->transform().position() + glm::vec3(-6, 12, 0));
  BallState* past = Ball(3, cup->transform().position() + glm::vec3(6, -20, 0));
  Fill(10);
  // Raised after Fill, which needs the count to match its ten arrivals. The two strays are counted
  // from here on, so the pour owes 12 balls: it pours all 12 from the cup and has to take the
  // strays out, or 14 would be in play.
  ui().SetNewBallCount(12);
  for (BallState* b : {above, past}) b->myRb->SetKinematic(false);
  DragAndRelease(60);
  Isolate();
  RunFor(3);
  EXPECT_FALSE(above->gameObject()->activeSelf());
  EXPECT_FALSE(past->gameObject()->activeSelf());
  int inPlay = 0;  // the box's own balls (held, kinematic) aside
  engine.ForEachObject([&](Object& o) {
    BallState* b = o.GetComponent<BallState>();
    if (b && o.activeInHierarchy() && b != pool().playerBall && !b->myRb->isKinematic) ++inPlay;
  });
  EXPECT_EQ(inPlay, 12);
  EXPECT_EQ(ui().GetBallCount(), 12);
}

// The cup owes 60 balls but the pool is drained, so the pour can use just the 40 caught balls that
// come back to it. The live count then has to drop to what was really poured.
TEST_F(CupTest, APourFromAnEmptyPoolCountsOnlyTheBallsPoured) {
  Fill(40);
  ui().SetNewBallCount(60);  // 20 owed that never arrived
  std::vector<BallState*> taken;
  while (pool().pooled() > 0) taken.push_back(pool().GetBall());
  DragAndRelease(60);
  Isolate();
  RunFor(3);
  EXPECT_EQ(ui().GetBallCount(), 40)
      << "only the 40 caught balls came back to the pool to be poured";
}

// ---------------------------------------------------------------- count walls

TEST_F(CourseTest, ACountWallBreaksOnTheExactArrivalWithItsWeightSteps) {
  Load(2);
  CountWall* wall = Piece<CountWall>(2);
  ASSERT_NE(wall, nullptr);
  // The step falls as the target grows, so a full wall ends near the same weight: 10 x 0.10 and 20
  // x 0.05 make 1.0, while 15 x 0.06 and 30 x 0.03 make 0.9.
  for (auto [target, step] : {std::pair{10, 0.10f}, {15, 0.06f}, {20, 0.05f}, {30, 0.03f}})
    EXPECT_FLOAT_EQ(CountWall::StepFor(target), step) << target;
  wall->targetWeight = 15;
  wall->CountWallSetting();
  ui().SetNewBallCount(100);
  std::vector<BallState*> in;
  for (int i = 0; i < 14; ++i) {
    in.push_back(Ball(3));
    wall->OnTriggerEnter(Col(in.back()));
  }
  EXPECT_FALSE(wall->isCrash);
  // A ball that leaves again takes its step back.
  wall->OnTriggerExit(Col(in.back()));
  // Fourteen entries less one exit leave 13 steps of 0.06, or 0.78. When the ball comes back the
  // wall stands at 14 again, so the next new ball is the 15th and breaks it.
  EXPECT_NEAR(wall->myAnim->GetFloat("Weight"), 13 * 0.06f, 1e-4f);
  wall->OnTriggerEnter(Col(in.back()));
  RunFor(0.2);
  EXPECT_LT(wall->gameObject()->child(3)->transform().localPosition().y, -0.1f)
      << "the wall gives way";
  wall->OnTriggerEnter(Col(Ball(3)));
  EXPECT_TRUE(wall->isCrash);
  EXPECT_NEAR(wall->myAnim->GetFloat("Weight"), 0.9f, 1e-4f);
  RunFor(1.5);
  for (int i = 0; i < wall->gameObject()->childCount(); ++i)
    EXPECT_FALSE(wall->gameObject()->child(i)->activeSelf()) << "piece " << i;
}

// The big moments: a gate of X5 or more shakes the view once per try of the
// stage and ticks, and so does a wall as it bursts; with "Reduce motion" the
// view stays still and the tick remains.
TEST_F(CourseTest, BigGatesAndBurstingWallsShakeTheViewAndTickUnlessMotionIsReduced) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
    // Written before the load, so the setting is in force from the scene's first frame. The shake
    // and tick counters are global and are cleared after the load, which keeps the earlier pass
    // out of the figures.
    prefs.SetInt("ReduceMotion", reduce ? 1 : 0);
    Load(2);
    CameraShake::ResetCount();
    Haptics::ResetCounts();
    CalcBrick* gate = Gate(0, 0);
    gate->calcLevel = 0;
    for (int value : {4, 5, 5, 8}) {
      gate->calcValue = value;
      Pass(gate, Ball(0));
    }
    EXPECT_EQ(CameraShake::count(), reduce ? 0 : 1) << "X4 does not shake; X5 once, then no more";
    EXPECT_EQ(Haptics::count(Impact::Light), 1);
    if (!reduce) {
      Frame();
      EXPECT_GT(glm::length(CameraShake::Offset()), 0.f);
      RunFor(0.5);
      EXPECT_EQ(CameraShake::Offset(), glm::vec3(0)) << "short";
    }
    GameEventManager::instance->resetStage.Invoke();
    Frame();
    gate->calcLevel = 0;
    gate->calcValue = 6;
    Pass(gate, Ball(0));
    EXPECT_EQ(CameraShake::count(), reduce ? 0 : 2) << "a new try shakes again";
    // A wall bursting.
    CountWall* wall = Piece<CountWall>(2);
    ASSERT_NE(wall, nullptr);
    wall->targetWeight = 10;
    wall->CountWallSetting();
    ui().SetNewBallCount(100);
    for (int i = 0; i < 10; ++i) wall->OnTriggerEnter(Col(Ball(3)));
    RunFor(0.3);
    // Three moments by now: the first X5 gate, the gate after the reset and the wall. The ticks
    // reach three in both passes, since the setting stills the view alone.
    EXPECT_EQ(CameraShake::count(), reduce ? 0 : 3);
    EXPECT_EQ(Haptics::count(Impact::Light), 3);
  }
  prefs.DeleteAll();
}

TEST_F(CourseTest, ACountWallShowsItsNumberOnADarkSign) {
  Load(2);
  CountWall* wall = Piece<CountWall>(2);
  ASSERT_NE(wall, nullptr);
  wall->targetWeight = 20;
  wall->CountWallSetting();
  ASSERT_NE(wall->myText, nullptr);
  EXPECT_EQ(wall->myText->text, "20");
  const Color c = wall->myText->GetColor();
  EXPECT_GT(c.r + c.g + c.b, 2.9f) << "white";
  Object* sign = wall->myText->gameObject()->parent();
  Image* plate = sign->child(0)->GetComponent<Image>();
  ASSERT_NE(plate, nullptr);
  const Color p = plate->GetColor();
  EXPECT_LT(p.r + p.g + p.b, 0.6f) << "a dark plate behind it";
  EXPECT_GT(p.a, 0.8f);
  // As tall in the world as a gate's label, or taller.
  const float signHeight = sign->transform().lossyScale().y * wall->myText->fontSize;
  CalcBrick* gate = Gate(0, 0);
  const float gateHeight =
      gate->myText->gameObject()->parent()->transform().lossyScale().y * gate->myText->fontSize;
  EXPECT_GE(signHeight, gateHeight);
}

TEST_F(CourseTest, ARandomCountWallNeedsMoreBallsFromHeightMinus55Down) {
  Load(2);
  CountWall* wall = Piece<CountWall>(2);
  // With isFixed off, each call of CountWallSetting draws a target anew. The two heights lie just
  // on either side of the limit, and eight draws at each give both possible targets a chance to
  // come up.
  wall->isFixed = false;
  for (auto [y, low, high] : {std::tuple{-55.f, 20, 30}, {-54.9f, 10, 15}}) {
    glm::vec3 p = wall->transform().position();
    wall->transform().SetPosition(glm::vec3(p.x, y, p.z));
    for (int i = 0; i < 8; ++i) {
      wall->CountWallSetting();
      EXPECT_TRUE(wall->targetWeight == low || wall->targetWeight == high)
          << y << ": " << wall->targetWeight;
    }
  }
}

// The first entry starts the check for a failed stage, and that check runs before the ball itself
// is added. It therefore sees no ball on the wall yet and passes; a later check, within 0.55 s,
// finds one of one resting there and fails the stage.
TEST_F(CourseTest, TheWallsFirstFailCheckComesBeforeItsFirstBallCounts) {
  Load(2);
  CountWall* wall = Piece<CountWall>(2);
  ui().SetNewBallCount(1);
  wall->OnTriggerEnter(Col(Ball(3)));
  EXPECT_FALSE(Failing()) << "one live ball on the wall does not fail at once";
  RunFor(0.55);
  EXPECT_TRUE(Failing()) << "every live ball rests on the standing wall";
}

// ---------------------------------------------------------------- bars and wind

TEST_F(CourseTest, AWindAreaPushesTowardsTheMiddle) {
  Load(0);
  for (float x : {0.f, 3.f, -3.f}) {
    SCOPED_TRACE(x);
    Object* area = engine.CreateObject("Wind");
    area->transform().SetPosition(glm::vec3(x, 300, -1.5f));
    area->AddComponent<BoxCollider>()->isTrigger = true;
    // Tall enough that the ball, which is free and falls during the 0.2 s, stays inside the wind.
    // At x 0 the push goes to the right, so the middle counts with the left side.
    area->GetComponent<BoxCollider>()->SetSize(glm::vec3(4, 40, 4));
    area->AddComponent<WindArea>();
    BallState* b = pool().GetBall();
    b->transform().SetPosition(glm::vec3(x, 300, -1.5f));
    b->gameObject()->SetActive(true);
    RunFor(0.2);
    const float vx = b->myRb->velocity().x;
    EXPECT_EQ(vx > 0.5f, x <= 0.f) << vx;
    EXPECT_EQ(vx<-0.5f, x> 0.f) << vx;
    // Switched off before the next pass, because the areas are 4 wide and stand 3 apart from the
    // middle one, so they would overlap.
    area->SetActive(false);
    b->gameObject()->SetActive(false);
    pool().ReturnBall(b);
  }
}

TEST_F(CourseTest, ATouchedBarStopsWhereItIsAndStartsAgainWhenEnabled) {
  Load(0);
  struct Case {
    ObjectTweens::Type type;
    bool finishesTheMove;
  };
  for (const Case& c : {Case{ObjectTweens::Type::RotateBrick, false},
                        Case{ObjectTweens::Type::RotateBrickTwo, true}}) {
    SCOPED_TRACE(int(c.type));
    Object* bar = engine.CreateObject("Bar");
    // The bar is built switched off because it starts its movement when it is enabled. The type,
    // the duration and the start position have to be set by then.
    bar->SetActive(false);
    bar->transform().SetPosition(glm::vec3(-10, 300, -1.5f));
    auto* t = bar->AddComponent<ObjectTweens>();
    t->myType = c.type;
    t->duration = 2.f;
    bar->SetActive(true);
    RunFor(0.25);
    BallState* b = Ball(0);
    t->OnTriggerEnter(Col(b));
    // Read straight after the touch, before another frame, as the place where a bar that stops at
    // once has to stay. The other type is in the middle of its 0.5 s step from -10 to 0 and may
    // finish that step but begin no other.
    const float touchedAt = bar->transform().localPosition().x;
    RunFor(1.0);
    const float later = bar->transform().localPosition().x;
    if (c.finishesTheMove) {
      EXPECT_NEAR(later, 0.f, 1e-3f) << "the 0.5 s step of 10 completes";
      RunFor(2.5);
      EXPECT_NEAR(bar->transform().localPosition().x, 0.f, 1e-3f) << "and no step follows";
    } else {
      EXPECT_FLOAT_EQ(later, touchedAt) << "stopped mid-way";
      EXPECT_GT(touchedAt, -10.f);
    }
    bar->SetActive(false);
    EXPECT_FLOAT_EQ(bar->transform().localPosition().x, -10.f) << "back at its start";
    bar->SetActive(true);
    RunFor(0.3);
    EXPECT_GT(bar->transform().localPosition().x, -10.f) << "moving again";
    bar->SetActive(false);
  }
}

// The pivot is turned by 90 degrees about y, so the bar's local and world rotations differ. A bar
// that stored its start in one space and restored it in the other would end up turned, which the
// check of the local rotation shows.
TEST_F(CourseTest, ATurningBarInATurnedPivotComesBackToItsStartWhenDisabled) {
  Load(0);
  Object* pivot = engine.CreateObject("Pivot");
  pivot->transform().SetPosition(glm::vec3(0, 300, -1.5f));
  pivot->transform().SetLocalEulerAngles(glm::vec3(0, 90, 0));
  Object* bar = engine.CreateObject("Bar");
  bar->SetActive(false);
  bar->SetParent(pivot, false);
  auto* t = bar->AddComponent<ObjectTweens>();
  t->myType = ObjectTweens::Type::RotateBar;
  bar->SetActive(true);
  RunFor(0.5);
  EXPECT_GT(glm::angle(bar->transform().localRotation()), 0.1f) << "turning";
  bar->SetActive(false);
  EXPECT_LT(glm::angle(bar->transform().localRotation()), 1e-3f) << "back at its start";
}

TEST_F(CourseTest, AMovingXBarHeadsForItsSideWhateverItsStart) {
  Load(0);
  // The targets are fixed places, not distances from the start. From x 3 the halfway points are (3
  // + 25) / 2 = 14 and (3 - 15) / 2 = -6, while a bar that moved by an offset would be elsewhere
  // at half time.
  for (auto [isRight, target] : {std::pair{true, 25.f}, {false, -15.f}}) {
    Object* bar = engine.CreateObject("Bar");
    bar->SetActive(false);
    bar->transform().SetPosition(glm::vec3(3, 300, -1.5f));
    auto* t = bar->AddComponent<ObjectTweens>();
    t->myType = ObjectTweens::Type::MoveXBar;
    t->isRight = isRight;
    t->duration = 1.f;
    bar->SetActive(true);
    RunFor(0.5);
    EXPECT_NEAR(bar->transform().position().x, (3.f + target) / 2, 1.f) << "halfway there";
    bar->SetActive(false);
  }
}

}  // namespace
}  // namespace md
