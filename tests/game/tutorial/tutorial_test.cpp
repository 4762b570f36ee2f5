// The tutorials: the colour lesson's frozen game and its 0.7 s of real time
// before a tap counts, the lesson of the gates once per installation and not
// from stage level 2, the course triggers, and the hint animations.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/collider_components.h"
#include "engine/render/material.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/balls/ball_controller.h"
#include "game/balls/ball_move.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/tutorial/other_tweens.h"
#include "game/tutorial/touch_effect.h"
#include "game/tutorial/tutorial_caller.h"
#include "game/tutorial/tutorial_manager.h"
#include "support/engine_fixture.h"
#include "support/hud_scene.h"

namespace md {
namespace {

// Works on the full HUD scene, with the managers reached through their static instances, so these
// are valid only between Load and ClearScene.
class TutorialTest : public test::HudSceneTest {
 protected:
  TutorialManager* tuto() { return TutorialManager::instance; }
  bool LessonUp() { return Shown(tuto()->colorTutoSet); }
  // Press and release are both injected before a single Frame, so a whole tap falls within that
  // frame and adds one frame to the time a test has run.
  void Tap() {
    Input::InjectPointer(true, {270, 300});
    Input::InjectPointer(false, {270, 300});
    Frame();
  }
  // A ball of the pool, as what enters a trigger.
  Collider* ABall() { return BallMove::instance->gameObject()->child(1)->GetComponent<Collider>(); }
};

// The lesson sets the time scale to 0, so its waiting time must be measured in real time. The
// closing tap does three things at once: it hides the lesson, restores the time scale and switches
// the balls' colour.
TEST_F(TutorialTest, TheLessonHoldsTheGameAndIgnoresTapsInItsFirst07s) {
  Load();
  ASSERT_TRUE(BallController::instance->GetBallColor());
  tuto()->ColorChangeTutorial();
  EXPECT_TRUE(LessonUp());
  EXPECT_EQ(Time::timeScale(), 0.f);
  // Taken after the time scale dropped to 0, so the exact comparison below holds only if not one
  // of the frames in between advanced game time.
  const double gameTime = Time::time();
  RunFor(0.5);
  Tap();
  EXPECT_TRUE(LessonUp()) << "a tap before 0.7 s of real time does nothing";
  EXPECT_EQ(Time::time(), gameTime) << "game time stands still";
  EXPECT_TRUE(BallController::instance->GetBallColor());
  // 0.5 s, the frame of the first tap and these 0.2 s add up to just over 0.7 s, so this second
  // tap is the first one that counts.
  RunFor(0.2);
  Tap();
  EXPECT_FALSE(LessonUp());
  EXPECT_EQ(Time::timeScale(), 1.f);
  EXPECT_FALSE(BallController::instance->GetBallColor()) << "the closing tap switched the colour";
  EXPECT_TRUE(BallController::instance->isStart);
}

TEST_F(TutorialTest, TheLessonOfTheGatesComesOncePerInstallation) {
  // Level 1 is below the level that withdraws the lesson, so what keeps it away later in this test
  // is the spent key alone.
  prefs.SetInt("BallStageLevel", 1);
  Load();
  tuto()->FirstFailTutorial();
  EXPECT_TRUE(LessonUp());
  // Read while the lesson is still up: the key is stored on showing, not on closing, so a run that
  // ends in mid-lesson has used it up too.
  EXPECT_EQ(SavedPrefs().value("FirstFail", 0), 2) << "spent and saved at once";
  RunFor(0.8);
  Tap();
  tuto()->FirstFailTutorial();
  EXPECT_FALSE(LessonUp());
  // Another run of the same installation.
  ClearScene();
  // The preferences outlive ClearScene, and that is what makes this load a second run of the same
  // installation.
  Load();
  tuto()->FirstFailTutorial();
  EXPECT_FALSE(LessonUp());
}

TEST_F(TutorialTest, StageLevel2WithdrawsTheLessonOfTheGates) {
  // Starting at level 5 without the key: spent on the first frame.
  prefs.SetInt("BallStageLevel", 5);
  Load();
  EXPECT_EQ(SavedPrefs().value("FirstFail", 0), 2);
  tuto()->FirstFailTutorial();
  EXPECT_FALSE(LessonUp());
  ClearScene();
  // Reaching level 2 by playing: the reset spends it.
  prefs.DeleteAll();
  prefs.SetInt("BallStageLevel", 1);
  Load();
  // 0 is the fallback for an absent key: loading at level 1 leaves the lesson unspent, so the 2
  // read below comes from OnNextStage.
  EXPECT_EQ(SavedPrefs().value("FirstFail", 0), 0);
  GameEventManager::instance->OnNextStage();
  EXPECT_EQ(SavedPrefs().value("FirstFail", 0), 2);
  tuto()->FirstFailTutorial();
  EXPECT_FALSE(LessonUp());
}

// The second trigger is entered first on purpose, while the balls still have their default colour.
// Its collider goes off even though no lesson appears, so a wrong-colour pass uses it up until the
// next reset.
TEST_F(TutorialTest, CourseTriggersTeachOncePerStageAndTheSecondOnlyInTheOtherColour) {
  Load();
  auto* first = Find("/TutoCaller")->GetComponent<TutorialCaller>();
  auto* second = Find("/TutoCallerSecond")->GetComponent<TutorialCaller>();
  ASSERT_TRUE(first && second);
  // The second trigger in the default colour: spent, no lesson.
  second->OnTriggerEnter(ABall());
  EXPECT_FALSE(LessonUp());
  EXPECT_FALSE(second->gameObject()->GetComponent<BoxCollider>()->enabled());
  // The first trigger teaches.
  first->OnTriggerEnter(ABall());
  EXPECT_TRUE(LessonUp());
  EXPECT_FALSE(first->gameObject()->GetComponent<BoxCollider>()->enabled());
  RunFor(0.8);
  // Closes the lesson and lets game time run again before the stage is reset.
  Tap();
  // A reset at level 0 arms both again; moving on to level 1 retires them.
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_TRUE(first->gameObject()->GetComponent<BoxCollider>()->enabled());
  GameEventManager::instance->OnNextStage();
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_FALSE(second->gameObject()->activeSelf());
}

TEST_F(TutorialTest, TheLessonShowsTheChangeItsTapMakes) {
  Load();
  BallController* balls = BallController::instance;
  auto* first = Find("/TutoCaller")->GetComponent<TutorialCaller>();
  auto* second = Find("/TutoCallerSecond")->GetComponent<TutorialCaller>();
  // Reads the gate material's current colour, so the test compares against the colours in use
  // instead of fixed values.
  auto gate = [&](int k) { return balls->brickMats[size_t(k)]->color(); };
  struct Case {
    const char* what;
    TutorialCaller* trigger;
    int from, to;  // gate colours: the balls' state now, and after the tap
  };
  // The order matters: the second case starts in state B only because the tap of the first one
  // switched the balls from A.
  const Case cases[] = {{"the first lesson, balls in state A", first, 0, 1},
                        {"the second lesson, balls in state B", second, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.trigger->OnTriggerEnter(ABall());
    ASSERT_TRUE(LessonUp());
    EXPECT_EQ(tuto()->colorFrom->GetColor(), gate(c.from));
    EXPECT_EQ(tuto()->colorTo->GetColor(), gate(c.to));
    RunFor(0.8);
    Tap();
    // State A is gate colour 0 and reads as true. After the first case c.to is 1, so false is
    // expected; after the second it is 0, so true.
    EXPECT_EQ(balls->GetBallColor(), c.to == 0) << "the tap made the change shown";
    RunFor(0.3);  // the balls fall on between the two triggers
  }
}

TEST_F(TutorialTest, TriggersRetireThemselvesOnAStartPastTheFirstStage) {
  for (int level : {1, 5, 21}) {
    prefs.SetInt("BallStageLevel", level);
    Load();
    EXPECT_FALSE(Find("/TutoCaller")->activeSelf()) << level;
    EXPECT_FALSE(Find("/TutoCallerSecond")->activeSelf()) << level;
    // Each level needs its own start, since the triggers retire while the scene loads.
    ClearScene();
  }
  prefs.SetInt("BallStageLevel", 0);
  Load();
  EXPECT_TRUE(Find("/TutoCaller")->activeSelf());
}

TEST_F(TutorialTest, TheFirstPlayHintFollowsTheStage) {
  prefs.SetInt("BallStageLevel", 2);
  Load();
  // Hidden by hand first, so that the reset below visibly brings the hint back.
  tuto()->FirstTutorialOff();
  EXPECT_FALSE(Shown(tuto()->firstTutoSet));
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_TRUE(Shown(tuto()->firstTutoSet));
  // Moving on to level 3 hides it although the reset just showed it.
  GameEventManager::instance->OnNextStage();
  EXPECT_FALSE(Shown(tuto()->firstTutoSet));
}

// Time since the lesson opened adds up over the steps: rocking at 0.3 s, orange at 0.6 s, blue at
// 1.6 s, and a tap at 1.8 s that is late enough to close it.
TEST_F(TutorialTest, TheLessonHandMovesInRealTimeAndIsUndoneWhenHidden) {
  Load();
  Object* hand = Find("/HUD/ColorTutoSet/Hand");
  auto* img = hand->GetComponent<Image>();
  tuto()->ColorChangeTutorial();
  const glm::vec3 start = hand->transform().localEulerAngles();
  RunFor(0.3);
  EXPECT_NE(hand->transform().localEulerAngles(), start) << "it rocks while game time stands still";
  RunFor(0.3);
  EXPECT_EQ(img->color, OtherTweens::kHandOrange);
  RunFor(1.0);
  EXPECT_EQ(img->color, OtherTweens::kHandBlue);
  RunFor(0.2);
  Tap();
  EXPECT_NEAR(hand->transform().localEulerAngles().z, 15.f, 1e-3);
  EXPECT_EQ(img->color, OtherTweens::kHandBlue);
}

TEST_F(TutorialTest, TheNewSkinHandPointsOnlyUntilItIsHidden) {
  Load();
  Object* hand = Find("/HUD/StoreBtn/BadgeText/Hand");
  UIManager* hud = UIManager::instance;
  hud->NewSkinNoti(true);
  ASSERT_TRUE(Shown(hand));
  const float x0 = hand->GetComponent<RectTransform>()->GetAnchoredPosition().x;
  RunFor(0.25);
  EXPECT_LT(hand->GetComponent<RectTransform>()->GetAnchoredPosition().x, x0 - 1.f);
  hud->NewSkinNoti(false);
  // activeSelf is the hand's own flag, not its parents'. With that flag off, showing the badge
  // again does not bring the hand back.
  EXPECT_FALSE(hand->activeSelf());
  hud->NewSkinNoti(true);
  EXPECT_FALSE(Shown(hand));
}

TEST_F(TutorialTest, TheTouchMarkerLandsUnderTheFinger) {
  Load();
  Object* marker = TouchEffect::instance->effect;
  Object* ring = marker->child(0);
  for (const glm::vec2 at : {glm::vec2(100, 200), glm::vec2(400, 850), glm::vec2(270, 480)}) {
    Input::InjectPointer(true, at);
    Frame();
    Input::InjectPointer(false, at);
    // The release is injected but no frame has run since, so this sees the state the press
    // produced.
    EXPECT_TRUE(ring->activeSelf());
    const glm::vec2 placed = marker->GetComponent<RectTransform>()->ScreenPosition();
    EXPECT_NEAR(placed.x, at.x, 1.f);
    EXPECT_NEAR(placed.y, at.y, 1.f);
    RunFor(0.5);
    EXPECT_FALSE(ring->activeSelf()) << "the ring plays once and hides";
  }
}

// The other animated elements, each alone in a small scene.
class OtherTweensTest : public test::EngineTest {
 protected:
  // Builds a canvas with one transparent white image animated by the given type, and runs one
  // frame before returning it.
  Object* Load(int type) {
    nlohmann::json canvas = {{"name", "Canvas"},
                             {"components", {{{"type", "Canvas"}}}},
                             {"children",
                              {{{"name", "El"},
                                {"components",
                                 {{{"type", "RectTransform"}, {"anchoredPosition", {0, 0}}},
                                  {{"type", "Image"}, {"color", "#ffffff00"}},
                                  {{"type", "OtherTweens"}, {"myType", type}}}}}}}};
    std::string err;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(engine.LoadSceneFromJson({{"objects", {canvas}}}, "tweens.json", &err)) << err;
    Frame();
    return engine.Find("/Canvas/El");
  }
};

TEST_F(OtherTweensTest, TheWindMarkerSpinsAFullTurnASecondAndReturnsWhenHidden) {
  Object* el = Load(int(OtherTweens::Type::WindArea));
  el->transform().SetLocalEulerAngles({0, 0, 0});
  // Load has already run a frame of the spin; switching off and on starts it afresh from the zero
  // rotation just set.
  el->SetActive(false);
  el->SetActive(true);
  RunFor(0.25);
  EXPECT_NEAR(el->transform().localEulerAngles().y, 90.f, 3.f);
  RunFor(0.5);  // past the first loop: the turn goes on adding
  // Past 90 degrees the same rotation can be written as different Euler angles, so a direction is
  // compared instead. After 0.75 s the turn is 270 degrees, and forward has x = sin 270 = -1.
  const glm::vec3 fwd = el->transform().localRotation() * glm::vec3(0, 0, 1);
  EXPECT_NEAR(fwd.x, -1.f, 0.05f);  // 270 degrees
  el->SetActive(false);
  EXPECT_NEAR(glm::length(el->transform().localEulerAngles()), 0.f, 1e-3f);
}

TEST_F(OtherTweensTest, TheCupGuideFadesInOnceAndIsClearAgainWhenHidden) {
  Object* el = Load(int(OtherTweens::Type::NextCupGuide));
  auto* img = el->GetComponent<Image>();
  RunFor(0.6);
  EXPECT_NEAR(img->color.a, 1.f, 1e-3f);
  el->SetActive(false);
  EXPECT_EQ(img->color, Color::FromBytes(255, 255, 255, 0));
  el->SetActive(true);
  RunFor(0.1);
  // Out-quart is 1 - (1 - t)^4: a fifth of the way through it already gives 1 - 0.8^4 = 0.59,
  // where a linear fade gives 0.2.
  EXPECT_GT(img->color.a, 0.2f) << "out-quart: most of the fade comes early";
  EXPECT_LT(img->color.a, 1.f);
}

TEST_F(OtherTweensTest, TheFirstPlayHandDragsRightThenTapsInA17sCycle) {
  Object* el = Load(int(OtherTweens::Type::FirstTutoHand));
  Transform& t = el->transform();
  // The component's own record of the start is used, since the hand has been animated for a frame
  // by now.
  const glm::vec3 start = el->GetComponent<OtherTweens>()->startPos;
  RunFor(1.05);
  EXPECT_NEAR(t.localPosition().x, start.x + 400.f, 1.f);
  RunFor(0.3);
  EXPECT_NEAR(t.localPosition().y, start.y + 100.f, 1.f);
  EXPECT_NEAR(t.localEulerAngles().z, 30.f, 0.5f);
  RunFor(0.4);  // 1.75 s: a new cycle began from the start
  // The drag ended at +400, so a position below +200 can only mean the hand jumped back and is
  // early in its next drag.
  EXPECT_LT(t.localPosition().x, start.x + 200.f);
}

}  // namespace
}  // namespace md
