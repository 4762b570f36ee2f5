// Canvas scaling and rect layout: where anchored elements land on screens of
// different sizes, and the tie between anchored and local positions.
#include <gtest/gtest.h>

#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class CanvasLayoutTest : public test::EngineTest {
 protected:
  void TearDown() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }
  Canvas* MakeCanvas(const std::string& mode = "Expand", float match = 0) {
    Object* o = engine.CreateObject("Canvas");
    Canvas* c = o->AddComponent<Canvas>();
    c->screenMatchMode = mode;
    c->matchWidthOrHeight = match;
    return c;
  }
  RectTransform* MakeRect(Object* parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                          glm::vec2 pos, glm::vec2 size) {
    Object* o = engine.CreateObject("Rect");
    o->SetParent(parent, false);
    RectTransform* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return rt;
  }
};

TEST_F(CanvasLayoutTest, AnchoredPositionsScaleWithTheScreen) {
  struct Case {
    int w, h;
    const char* mode;
    float match;
    float scale;
  };
  const Case cases[] = {
      {540, 960, "Expand", 0, 0.5f},       // the default portrait window
      {1080, 1920, "Expand", 0, 1.f},      // the reference size
      {1920, 1080, "Expand", 0, 0.5625f},  // landscape: the height limits
      {540, 1200, "Expand", 0, 0.5f},      // a taller phone: the width limits
      {1920, 1080, "MatchWidthOrHeight", 0, 1920.f / 1080.f},
      {1920, 1080, "MatchWidthOrHeight", 1, 1080.f / 1920.f},
      {1080, 1080, "Shrink", 0, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.mode << " " << c.match);
    Screen::SetSize(c.w, c.h);
    Canvas* canvas = MakeCanvas(c.mode, c.match);
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
    const float s = c.scale;
    // Top-right corner, 100 in and 50 down, pivot at its centre.
    RectTransform* corner =
        MakeRect(canvas->gameObject(), {1, 1}, {1, 1}, {0.5f, 0.5f}, {-100, -50}, {80, 40});
    EXPECT_NEAR(corner->ScreenPosition().x, c.w - 100 * s, 1e-2f);
    EXPECT_NEAR(corner->ScreenPosition().y, c.h - 50 * s, 1e-2f);
    // Bottom-centre, 230 up.
    RectTransform* bottom =
        MakeRect(canvas->gameObject(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 230}, {10, 10});
    EXPECT_NEAR(bottom->ScreenPosition().x, c.w * 0.5f, 1e-2f);
    EXPECT_NEAR(bottom->ScreenPosition().y, 230 * s, 1e-2f);
    // Stretched across the width with 20 of margin each side.
    RectTransform* bar =
        MakeRect(canvas->gameObject(), {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-40, 60});
    EXPECT_NEAR(bar->size().x * s, c.w - 40 * s, 1e-2f);
    EXPECT_TRUE(bar->ContainsScreenPoint({21 * s, c.h * 0.5f}));
    EXPECT_FALSE(bar->ContainsScreenPoint({19 * s, c.h * 0.5f}));
    Destroy(canvas->gameObject());
    Frame();
  }
}

TEST_F(CanvasLayoutTest, ChildrenLayOutInTheirParentsRectAndMoveWithIt) {
  Screen::SetSize(1080, 1920);
  Canvas* canvas = MakeCanvas();
  // A panel anchored at the top-left with its pivot at its own top-left.
  RectTransform* panel =
      MakeRect(canvas->gameObject(), {0, 1}, {0, 1}, {0, 1}, {100, -200}, {400, 300});
  // A child at the panel's bottom-right corner.
  RectTransform* child =
      MakeRect(panel->gameObject(), {1, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {10, 10});
  EXPECT_NEAR(child->ScreenPosition().x, 100 + 400, 1e-3f);
  EXPECT_NEAR(child->ScreenPosition().y, 1920 - 200 - 300, 1e-3f);
  // Scaling the panel about its pivot scales the child's offset from it.
  panel->transform().SetLocalScale({0.5f, 0.5f, 1});
  EXPECT_NEAR(child->ScreenPosition().x, 100 + 200, 1e-3f);
  EXPECT_NEAR(child->ScreenPosition().y, 1920 - 200 - 150, 1e-3f);
}

TEST_F(CanvasLayoutTest, LocalAndAnchoredPositionAreOneValue) {
  Screen::SetSize(1080, 1920);
  Canvas* canvas = MakeCanvas();
  RectTransform* knob =
      MakeRect(canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {60, 0}, {50, 50});
  EXPECT_FLOAT_EQ(knob->transform().localPosition().x, 60.f);
  // "Negate the local x": the anchored position follows.
  glm::vec3 lp = knob->transform().localPosition();
  lp.x = -lp.x;
  knob->transform().SetLocalPosition(lp);
  EXPECT_FLOAT_EQ(knob->GetAnchoredPosition().x, -60.f);
  // Anchored at a corner, the two differ by the anchor's offset, and a
  // resize keeps the anchored position.
  RectTransform* corner =
      MakeRect(canvas->gameObject(), {1, 1}, {1, 1}, {0.5f, 0.5f}, {-100, -50}, {10, 10});
  EXPECT_FLOAT_EQ(corner->transform().localPosition().x, 540.f - 100.f);
  Screen::SetSize(540, 1200);  // canvas 1080 x 2400
  corner->Sync();
  EXPECT_FLOAT_EQ(corner->GetAnchoredPosition().y, -50.f);
  EXPECT_FLOAT_EQ(corner->transform().localPosition().y, 1200.f - 50.f);
}

}  // namespace
}  // namespace md
