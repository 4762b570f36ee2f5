// Canvas scaling and rect layout: where anchored elements land on screens of
// different sizes, the safe area they keep to, and the tie between anchored
// and local positions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class CanvasLayoutTest : public test::EngineTest {
 protected:
  void TearDown() override {
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
    Screen::SetSafeInsets(0, 0, 0, 0);
  }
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

TEST_F(CanvasLayoutTest, ScreenCanvasesKeepTheirElementsInsideTheSafeArea) {
  // A phone with a notch and a home bar (insets in pixels), and one with a
  // side inset (held in landscape); then insets too big to keep.
  struct Case {
    int w, h;
    float l, t, r, b;
    float safeL, safeT, safeR, safeB;  // the safe area kept
  };
  const Case cases[] = {
      {1170, 2532, 0, 141, 0, 102, 0, 141, 0, 102},
      {1080, 1920, 60, 0, 60, 0, 60, 0, 60, 0},
      {540, 960, -5, std::nanf(""), 0, 0, 0, 0, 0, 0},  // not insets: none
      {540, 960, 400, 0, 400, 0, 135, 0, 135, 0},       // half the width is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " insets " << c.l << "," << c.t << ","
                                    << c.r << "," << c.b);
    Screen::SetSize(c.w, c.h);
    Screen::SetSafeInsets(c.l, c.t, c.r, c.b);
    const ScreenRect safe = Screen::safeArea();
    EXPECT_NEAR(safe.x, c.safeL, 1e-3f);
    EXPECT_NEAR(safe.y, c.safeB, 1e-3f);
    EXPECT_NEAR(safe.width, c.w - c.safeL - c.safeR, 1e-3f);
    EXPECT_NEAR(safe.height, c.h - c.safeT - c.safeB, 1e-3f);
    Canvas* canvas = MakeCanvas();
    // The reference rectangle fits the safe area.
    EXPECT_NEAR(canvas->scaleFactor(), std::min(safe.width / 1080.f, safe.height / 1920.f), 1e-5f);
    // Buttons in the four corners, 10 in from the edges: inside the safe area.
    for (glm::vec2 a : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0, 1), glm::vec2(1, 1)}) {
      RectTransform* button =
          MakeRect(canvas->gameObject(), a, a, a, (glm::vec2(0.5f) - a) * 20.f, {120, 120});
      const glm::vec2 p = button->ScreenPosition();  // the pivot: the corner nearest the edges
      SCOPED_TRACE(testing::Message() << "corner " << a.x << "," << a.y);
      EXPECT_NEAR(p.x,
                  a.x ? safe.x + safe.width - 10 * canvas->scaleFactor()
                      : safe.x + 10 * canvas->scaleFactor(),
                  1e-2f);
      EXPECT_NEAR(p.y,
                  a.y ? safe.y + safe.height - 10 * canvas->scaleFactor()
                      : safe.y + 10 * canvas->scaleFactor(),
                  1e-2f);
      // A press in the unsafe strip beside it misses it.
      const glm::vec2 outside(a.x ? c.w - 0.5f * (c.w - safe.x - safe.width) : safe.x * 0.5f, p.y);
      if (c.safeL > 0) {
        EXPECT_FALSE(button->ContainsScreenPoint(outside));
      }
    }
    Destroy(canvas->gameObject());
    Frame();
  }
}

// What the screen shows, element by element, for layout checks: an image's
// rectangle, a text's ink (inside its rectangle, about a line high), a
// button, the mask that clips a child, the alpha of a group above.
TEST_F(CanvasLayoutTest, InspectReportsWhatEachElementShowsWhere) {
  Screen::SetSize(1080, 1920);  // canvas units are pixels
  Canvas* c = MakeCanvas();
  RectTransform* plate =
      MakeRect(c->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  plate->gameObject()->AddComponent<Image>()->color = Color(1, 1, 1, 0.5f);
  plate->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
  plate->gameObject()->AddComponent<RectMask>();
  RectTransform* label =
      MakeRect(plate->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  Text* text = label->gameObject()->AddComponent<Text>();
  text->text = "HI";
  text->fontSize = 80;
  RectTransform* spill =
      MakeRect(plate->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 0}, {300, 100});
  spill->gameObject()->AddComponent<Button>();
  Frame();
  std::vector<UiSystem::Shown> shown = UiSystem::Get().Inspect();
  ASSERT_EQ(shown.size(), 3u);
  const UiSystem::Shown &img = shown[0], &ink = shown[1], &btn = shown[2];
  EXPECT_EQ(img.kind, UiSystem::Shown::Kind::Image);
  EXPECT_EQ(img.min, glm::vec2(340, 860));
  EXPECT_EQ(img.max, glm::vec2(740, 1060));
  EXPECT_FLOAT_EQ(img.alpha, 0.25f) << "its colour's alpha times its group's";
  EXPECT_EQ(ink.kind, UiSystem::Shown::Kind::Text);
  EXPECT_GT(ink.min.x, 400.f) << "the ink of two letters, well inside the 400 wide box";
  EXPECT_LT(ink.max.x, 680.f);
  EXPECT_GT(ink.max.y - ink.min.y, 40.f);
  EXPECT_LT(ink.max.y - ink.min.y, 80.f) << "capitals, not the line's full height";
  EXPECT_NEAR((ink.min.y + ink.max.y) * 0.5f, 960.f, 12.f);
  EXPECT_EQ(btn.kind, UiSystem::Shown::Kind::Button);
  EXPECT_EQ(btn.min, glm::vec2(690, 910));
  EXPECT_EQ(btn.scissor, glm::ivec4(340, 860, 400, 200)) << "the plate's mask clips it";
  // Hidden elements and empty texts show nothing.
  text->text.clear();
  spill->gameObject()->SetActive(false);
  EXPECT_EQ(UiSystem::Get().Inspect().size(), 1u);
}

}  // namespace
}  // namespace md
