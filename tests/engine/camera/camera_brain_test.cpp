// The camera rig: which virtual camera is live, and how the brain moves from
// one view to the next (cut or blend, with the blend time read at the end
// of the frame of the change), and how each view fits screens of every shape.
#include "engine/camera/camera_brain.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/camera/virtual_camera.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Runs a function in Update, before the brain's LateUpdate of the frame.
class Hook : public Component {
 public:
  std::function<void()> onUpdate;
  void Update() override {
    if (onUpdate) {
      auto fn = std::move(onUpdate);
      onUpdate = nullptr;
      fn();
    }
  }
};

class CameraBrainTest : public test::EngineTest {
 protected:
  Object* cam = nullptr;
  CameraBrain* brain = nullptr;
  VirtualCamera* a = nullptr;
  VirtualCamera* b = nullptr;
  Hook* hook = nullptr;

  void SetUp() override {
    cam = engine.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    brain = cam->AddComponent<CameraBrain>();
    a = MakeVcam("A", {0, 0, -10});
    b = MakeVcam("B", {10, 0, -10});
    b->gameObject()->SetActive(false);
    hook = engine.CreateObject("Hook")->AddComponent<Hook>();
    Frame();
  }

  VirtualCamera* MakeVcam(const char* name, glm::vec3 pos) {
    Object* o = engine.CreateObject(name);
    o->transform().SetPosition(pos);
    return o->AddComponent<VirtualCamera>();
  }
  // Removes the rig, so the next case builds a fresh one.
  void TearDownRig() {
    for (Object* o : {cam, a->gameObject(), b->gameObject(), hook->gameObject()}) Destroy(o);
    Frame();
  }
  float camX() const { return cam->transform().position().x; }
  // Swaps the live camera from A to B in the next frame's Update.
  void SwapNextFrame(std::function<void()> after = nullptr) {
    hook->onUpdate = [this, after] {
      b->gameObject()->SetActive(true);
      a->gameObject()->SetActive(false);
      if (after) after();
    };
  }
};

TEST_F(CameraBrainTest, TheBlendTimeInForceAtTheEndOfTheChangeFrameDecides) {
  struct Case {
    const char* what;
    float before;          // blend time before the frame of the change
    float laterSameFrame;  // set after the change in the same frame (< 0: untouched)
    bool cut;
  };
  const Case cases[] = {
      {"a change within a cut period is a cut", 0.f, -1, true},
      {"a blend time set after the change in its frame applies to it", 0.f, 1.5f, false},
      {"a cut set after the change in its frame makes it a cut", 1.5f, 0.f, true},
      {"a normal change blends", 1.5f, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDownRig();
    SetUp();
    EXPECT_FLOAT_EQ(camX(), 0.f);
    brain->defaultBlend = c.before;
    SwapNextFrame([&] {
      if (c.laterSameFrame >= 0) brain->defaultBlend = c.laterSameFrame;
    });
    Frame();
    EXPECT_EQ(brain->liveCamera(), b);
    if (c.cut) {
      EXPECT_FLOAT_EQ(camX(), 10.f);
      EXPECT_FALSE(brain->isBlending());
    } else {
      EXPECT_FLOAT_EQ(camX(), 0.f) << "a blend starts from the old view";
      EXPECT_TRUE(brain->isBlending());
      EXPECT_FLOAT_EQ(brain->activeBlendLength(), 1.5f);
    }
  }
}

TEST_F(CameraBrainTest, ABlendOfOneAndAHalfSecondsEasesAcrossAndEndsOnTheNewView) {
  brain->defaultBlend = 1.5f;
  SwapNextFrame();
  Frame();
  // Changing the blend time during the blend does not change the running one.
  brain->defaultBlend = 0.f;
  RunFor(0.75);
  EXPECT_NEAR(camX(), 5.f, 0.1f) << "half way in time is half way with the ease in-out";
  RunFor(0.6);
  EXPECT_GT(camX(), 9.f);
  EXPECT_LT(camX(), 10.f);
  RunFor(0.2);
  EXPECT_FLOAT_EQ(camX(), 10.f);
  EXPECT_FALSE(brain->isBlending());
}

TEST_F(CameraBrainTest, AChangeDuringABlendBlendsOnFromWhereTheViewIs) {
  brain->defaultBlend = 1.5f;
  SwapNextFrame();
  Frame();
  RunFor(0.75);
  const float mid = camX();
  // Back to A: the new blend starts at the current mixed view.
  hook->onUpdate = [this] {
    a->gameObject()->SetActive(true);
    b->gameObject()->SetActive(false);
  };
  Frame();
  EXPECT_NEAR(camX(), mid, 0.2f);
  RunFor(1.6);
  EXPECT_FLOAT_EQ(camX(), 0.f);
}

TEST_F(CameraBrainTest, HighestPriorityWinsAndAmongEqualsTheLastActivated) {
  brain->defaultBlend = 0;
  VirtualCamera* goal = MakeVcam("Goal", {0, -20, -10});
  goal->priority = 20;
  Frame();
  EXPECT_EQ(brain->liveCamera(), goal);
  EXPECT_FLOAT_EQ(cam->transform().position().y, -20.f);
  goal->gameObject()->SetActive(false);
  b->gameObject()->SetActive(true);  // same priority as A, activated later
  Frame();
  EXPECT_EQ(brain->liveCamera(), b);
  // Swapping twice in one frame leaves the first live again, with no blend.
  brain->defaultBlend = 1.5f;
  hook->onUpdate = [this] {
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    b->gameObject()->SetActive(false);
    b->gameObject()->SetActive(true);
  };
  Frame();
  EXPECT_EQ(brain->liveCamera(), b);
  EXPECT_FALSE(brain->isBlending());
}

TEST_F(CameraBrainTest, AFollowCameraStartsOnItsTargetThenDampsTowardsIt) {
  brain->defaultBlend = 0;
  Object* target = engine.CreateObject("Ball");
  target->transform().SetPosition({3, 7, 0});
  b->followOffset = {0, 2, -12};
  b->damping = {0.5f, 0.5f, 0.5f};
  b->SetFollow(target);
  SwapNextFrame();
  Frame();
  // Activation places the camera at once, without damping.
  EXPECT_EQ(cam->transform().position(), glm::vec3(3, 9, -12));
  target->transform().SetPosition({3, 1, 0});
  Frame();
  const float y = cam->transform().position().y;
  EXPECT_LT(y, 9.f);
  EXPECT_GT(y, 3.f) << "damped: the camera has not arrived after one frame";
  RunFor(0.6);
  EXPECT_NEAR(cam->transform().position().y, 3.f, 0.1f) << "99% of the way within the damping time";
}

// The edges of the framed 9:16 view seen on a screen of another shape: a
// narrower screen shows exactly its width (more above and below), a wider
// one exactly its height (more at the sides), for each view of the rig and
// each moment of a blend between views of different fields of view.
TEST_F(CameraBrainTest, EveryViewFitsTheFramedWidthOnNarrowScreensAndItsHeightOnWideOnes) {
  a->fieldOfView = 60;
  b->fieldOfView = 38;
  brain->defaultBlend = 1.f;
  Frame();
  SwapNextFrame();
  Camera* view = cam->GetComponent<Camera>();
  struct Screenful {
    int w, h;
  };
  const Screenful screens[] = {{390, 844}, {360, 800}, {412, 915}, {540, 960}, {768, 1024}};
  for (int step = 0; step <= 4; ++step) {  // before, during and after the blend
    for (bool ortho : {false, true}) {
      view->orthographic = ortho;
      Screen::SetSize(540, 960);
      const glm::vec3 left = view->ScreenToWorldPoint({0, 480, 10});
      const glm::vec3 right = view->ScreenToWorldPoint({540, 480, 10});
      const glm::vec3 bottom = view->ScreenToWorldPoint({270, 0, 10});
      const glm::vec3 top = view->ScreenToWorldPoint({270, 960, 10});
      for (const Screenful& s : screens) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " step " << step
                                        << (ortho ? " orthographic" : " perspective"));
        Screen::SetSize(s.w, s.h);
        const float l = view->WorldToScreenPoint(left).x, r = view->WorldToScreenPoint(right).x;
        const float btm = view->WorldToScreenPoint(bottom).y, t = view->WorldToScreenPoint(top).y;
        if (s.w * 16 <= s.h * 9) {  // as narrow as 9:16 or narrower
          EXPECT_NEAR(l, 0.f, 0.05f);
          EXPECT_NEAR(r, float(s.w), 0.05f);
          EXPECT_GE(btm, -0.05f);
          EXPECT_LE(t, s.h + 0.05f);
        }
        if (s.w * 16 >= s.h * 9) {  // as wide as 9:16 or wider
          EXPECT_NEAR(btm, 0.f, 0.05f);
          EXPECT_NEAR(t, float(s.h), 0.05f);
          EXPECT_GE(l, -0.05f);
          EXPECT_LE(r, s.w + 0.05f);
        }
      }
    }
    view->orthographic = false;
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
    Frames(15);  // a quarter of the blend
    if (step == 1) {
      EXPECT_TRUE(brain->isBlending());
    }
  }
  EXPECT_NEAR(view->fieldOfView, 38.f, 1e-3f);
}

}  // namespace
}  // namespace md
