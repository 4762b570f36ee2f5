// Buttons fire on a release over the button they were pressed on, and a
// press that begins on the UI is not a finger for dragging.
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include "engine/input/drag_translate.h"
#include "engine/input/finger_tracker.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Drives a canvas button and a drag component with injected pointer events and checks which of the
// two answers each press. Every test starts from the same scene: a camera, one button in the
// middle of a canvas, and a launcher object carrying the finger tracker and the drag. A press,
// move or release is queued in the input and one frame is run, after which the tests read the
// click counter, the tracker's finger flag or the dragged object's position. The counter is raised
// by the button's listener and runs on through a test unless the test sets it back to zero.
class ButtonTest : public test::EngineTest {
 protected:
  Canvas* canvas = nullptr;
  Button* button = nullptr;
  FingerTracker* fingers = nullptr;
  DragTranslate* drag = nullptr;
  int clicks = 0;
  // At 1080 x 1920 canvas units are pixels. The button spans x 440..640,
  // y 860..1060.
  const glm::vec2 onButton{540, 960}, beside{900, 300};

  void SetUp() override {
    // Input and screen size are static state shared with other tests, so both are set before the
    // scene is built.
    Input::Reset();
    Screen::SetSize(1080, 1920);
    Object* cam = engine.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    canvas = engine.CreateObject("Canvas")->AddComponent<Canvas>();
    // AddElement leaves anchors and pivot at their defaults, which centre the button: 540 - 100 =
    // 440 to 640 across, 960 - 100 = 860 to 1060 up.
    button = AddElement(canvas->gameObject(), "Button", {0, 0}, {200, 200});
    button->AddListener([this] { ++clicks; });
    Object* launcher = engine.CreateObject("Launcher");
    fingers = launcher->AddComponent<FingerTracker>();
    drag = launcher->AddComponent<DragTranslate>();
    drag->damping = -1;
    Frame();
  }
  // The screen size outlives the fixture, so the default is put back for the tests that follow.
  void TearDown() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }

  // The Image is what the pointer hits; the Button beside it on the same object receives the
  // click.
  Button* AddElement(Object* parent, const char* name, glm::vec2 pos, glm::vec2 size) {
    Object* o = engine.CreateObject(name);
    o->SetParent(parent, false);
    RectTransform* rt = o->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    o->AddComponent<Image>();
    return o->AddComponent<Button>();
  }
  // The event is injected before the frame runs, so its effects can be checked as soon as the
  // helper returns.
  void Press(glm::vec2 p) {
    Input::InjectPointer(true, p);
    Frame();
  }
  void MoveTo(glm::vec2 p) {
    Input::InjectMove(p);
    Frame();
  }
  void Release(glm::vec2 p) {
    Input::InjectPointer(false, p);
    Frame();
  }
};

TEST_F(ButtonTest, APressThatStartsOnAButtonIsNotADragFinger) {
  Press(onButton);
  EXPECT_FALSE(fingers->isFinger);
  // 540 + 300 = 840, well past the button's right edge at 640, so the release below lands outside
  // it.
  MoveTo(onButton + glm::vec2(300, 0));
  EXPECT_FLOAT_EQ(drag->transform().position().x, 0.f)
      << "the drag ignores a press that began on the UI";
  Release(onButton + glm::vec2(300, 0));
  EXPECT_EQ(clicks, 0) << "released away from the button";

  Press(beside);
  EXPECT_TRUE(fingers->isFinger);
  MoveTo(beside + glm::vec2(300, 0));
  EXPECT_GT(drag->transform().position().x, 0.5f);
  Release(beside + glm::vec2(300, 0));
  EXPECT_FALSE(fingers->isFinger);
}

TEST_F(ButtonTest, FiresOnReleaseInsideTheButtonItWasPressedOn) {
  struct Case {
    const char* what;
    glm::vec2 press, release;
    int clicks;
  };
  const Case cases[] = {
      {"press and release inside", onButton, onButton + glm::vec2(50, -50), 1},
      {"released outside", onButton, beside, 0},
      {"pressed outside, released inside", beside, onButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter belongs to the fixture, so each case starts it again from zero.
    clicks = 0;
    Press(c.press);
    EXPECT_EQ(clicks, 0) << "nothing fires on the press";
    Release(c.release);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(ButtonTest, TheTopmostElementTakesThePress) {
  // A later sibling is drawn over the button and has no button of its own.
  Object* cover = engine.CreateObject("Cover");
  cover->SetParent(canvas->gameObject(), false);
  // Centred like the button, the cover spans 490..590 by 910..1010 and so lies under the press at
  // 540, 960.
  cover->AddComponent<RectTransform>()->sizeDelta = {100, 100};
  Image* img = cover->AddComponent<Image>();
  Press(onButton);
  Release(onButton);
  EXPECT_EQ(clicks, 0) << "the cover's image takes the pointer";
  // An image that does not take the pointer lets it through.
  img->raycastTarget = false;
  Press(onButton);
  Release(onButton);
  // The counter is not reset in this test: one click here, and a second after the icon is pressed.
  EXPECT_EQ(clicks, 1);
  // A child of the button pressed counts for the button.
  Object* icon = engine.CreateObject("Icon");
  icon->SetParent(button->gameObject(), false);
  icon->AddComponent<RectTransform>()->sizeDelta = {50, 50};
  icon->AddComponent<Image>();
  Press(onButton);
  Release(onButton);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, GroupsAndFlagsSwitchButtonsOff) {
  struct Case {
    const char* what;
    std::function<void()> set, unset;
    bool blocksDrag;  // the press is still over the UI
  };
  // The group sits on the canvas object, above the button, so its flags act on the button from an
  // ancestor.
  CanvasGroup* group = canvas->gameObject()->AddComponent<CanvasGroup>();
  const Case cases[] = {
      {"not interactable", [&] { button->interactable = false; },
       [&] { button->interactable = true; }, true},
      {"group not interactable", [&] { group->interactable = false; },
       [&] { group->interactable = true; }, true},
      {"group lets the pointer through", [&] { group->blocksRaycasts = false; },
       [&] { group->blocksRaycasts = true; }, false},
      {"button object inactive", [&] { button->gameObject()->SetActive(false); },
       [&] { button->gameObject()->SetActive(true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    c.set();
    Press(onButton);
    // A press the UI still catches is no finger, even when the button cannot fire; one that passes
    // through becomes a finger for dragging.
    EXPECT_EQ(fingers->isFinger, !c.blocksDrag);
    Release(onButton);
    EXPECT_EQ(clicks, 0);
    // Undone before the next case, so that each one tests a single switch.
    c.unset();
  }
  // Switched off between press and release: no click either.
  Press(onButton);
  button->gameObject()->SetActive(false);
  Release(onButton);
  // Switched on again only after the release has had its frame, so the button is inactive when the
  // release is handled.
  button->gameObject()->SetActive(true);
  EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace md
