// The pointer as components see it, and the drag translation with its x
// limit: a step that would leave the open interval (-limit, +limit) is
// refused and dropped.
#include "engine/input/drag_translate.h"

#include <gtest/gtest.h>

#include "engine/input/finger_tracker.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class DragTest : public test::EngineTest {
 protected:
  Camera* cam = nullptr;
  DragTranslate* drag = nullptr;

  void SetUp() override {
    Input::Reset();
    Object* c = engine.CreateObject("Main Camera");
    c->tag = "MainCamera";
    c->transform().SetPosition({0, 0, -10});
    cam = c->AddComponent<Camera>();
    Object* box = engine.CreateObject("Box");
    drag = box->AddComponent<DragTranslate>();
    drag->damping = -1;  // at once, unless a test smooths
    drag->useLimit = true;
    drag->limit = 5;
    drag->axes = {1, 0, 0};
  }
  glm::vec3 pos() const { return drag->transform().position(); }
  glm::vec2 ScreenOf(glm::vec3 world) const { return glm::vec2(cam->WorldToScreenPoint(world)); }
  // Presses on the box, then drags by `dx` world units in one frame.
  void DragBy(float dx) {
    const glm::vec2 from = ScreenOf(pos());
    Input::InjectPointer(true, from);
    Frame();
    Input::InjectMove(ScreenOf(pos() + glm::vec3(dx, 0, 0)));
    Frame();
    Input::InjectPointer(false, ScreenOf(pos()));
    Frame();
  }
};

TEST_F(DragTest, StepsThatWouldLeaveTheOpenXIntervalAreRefused) {
  struct Case {
    float startX, dx, expectX;
  };
  const Case cases[] = {
      {4.0f, 0.5f, 4.5f},  // inside
      {4.5f, 0.6f, 4.5f},  // would reach 5.1
      {4.5f, 0.5f, 4.5f},  // would reach exactly 5: the interval is open
      {-4.5f, -0.7f, -4.5f}, {-4.5f, 1.0f, -3.5f},
      {5.5f, -1.0f, 4.5f},  // from outside, a step that ends inside is taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.startX << " by " << c.dx);
    drag->transform().SetPosition({c.startX, 0, 0});
    DragBy(c.dx);
    EXPECT_NEAR(pos().x, c.expectX, 1e-3f);
    EXPECT_FLOAT_EQ(pos().y, 0.f) << "the axes mask keeps the drag horizontal";
  }
}

TEST_F(DragTest, ARefusedStepIsDroppedNotKeptForLater) {
  drag->transform().SetPosition({4.5f, 0, 0});
  DragBy(0.8f);  // refused
  DragBy(-0.5f);
  EXPECT_NEAR(pos().x, 4.0f, 1e-3f);
}

TEST_F(DragTest, SmoothingCoversTheDistanceOverTime) {
  drag->damping = 10;
  drag->transform().SetPosition({0, 0, 0});
  Input::InjectPointer(true, ScreenOf(pos()));
  Frame();
  Input::InjectMove(ScreenOf(glm::vec3(2, 0, 0)));
  Frame();
  const float first = pos().x;
  EXPECT_GT(first, 0.2f);
  EXPECT_LT(first, 0.5f) << "one frame of 1/60 s covers 1 - exp(-10/60) of the way";
  RunFor(1.0);
  EXPECT_NEAR(pos().x, 2.f, 1e-3f);
}

TEST_F(DragTest, NothingMovesWithoutAFingerOrWhileDisabled) {
  drag->transform().SetPosition({0, 0, 0});
  // Hovering (no press) does not drag.
  Input::InjectMove(ScreenOf(glm::vec3(0, 0, 0)));
  Frame();
  Input::InjectMove(ScreenOf(glm::vec3(1, 0, 0)));
  Frame();
  EXPECT_FLOAT_EQ(pos().x, 0.f);
  drag->SetEnabled(false);
  DragBy(1.f);
  EXPECT_FLOAT_EQ(pos().x, 0.f);
}

TEST(PointerTest, APressAndAReleaseInOneFrameAreBothSeenAndTheFingerCounts) {
  VirtualClock clock;
  Engine engine(clock);
  Input::Reset();
  FingerTracker* f = engine.CreateObject("Fingers")->AddComponent<FingerTracker>();
  Input::InjectPointer(true, {10, 10});
  Input::InjectPointer(false, {10, 10});
  clock.Advance(1.0 / 60);
  engine.Frame();
  EXPECT_TRUE(Input::GetPointerDown());
  EXPECT_TRUE(Input::GetPointerUp());
  EXPECT_FALSE(Input::GetPointer());
  EXPECT_TRUE(f->isFinger) << "a tap inside one frame is still a finger in that frame";
  clock.Advance(1.0 / 60);
  engine.Frame();
  EXPECT_FALSE(Input::GetPointerDown());
  EXPECT_FALSE(Input::GetPointerUp());
  EXPECT_FALSE(f->isFinger);
}

}  // namespace
}  // namespace md
