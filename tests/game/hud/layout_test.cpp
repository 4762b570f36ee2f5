// The HUD's layout on the phone shapes the game meets: for each screen (the
// start screen, play, the clear screen with its ranking and bonus gauge, the
// failure screen, the store with its dialog and refusal note, the settings
// panel) at 540 x 960, 390 x 844, 360 x 800 and 768 x 1024, no two visible
// buttons, texts or text plates overlap and none leaves the screen; the
// bonus arrow never covers a zone label as it swings.
//
// What counts as one thing on screen: a button with everything drawn inside
// it (its face, label and icons, also a label hanging below it); a text
// outside any button (its ink and outline); a plate, an image that carries
// texts (a coin pill, a score box, a ranking row, a panel), with its texts.
// A thing inside another (a text on its panel) does not overlap it. Things
// that a later image of some opacity covers whole (a dimmed backdrop, a
// dialog over the store) are not visible.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/hud/rv_manager.h"
#include "game/hud/store_manager.h"
#include "game/tutorial/tutorial_manager.h"
#include "support/game_scene.h"

namespace md {
namespace {

using Shown = UiSystem::Shown;

struct Thing {
  Object* object;
  std::string name;
  glm::vec2 min, max;
};

bool IsAncestor(const Object* a, const Object* b) {
  for (const Object* o = b; o; o = o->parent()) {
    if (o == a) return true;
  }
  return false;
}

bool Inside(glm::vec2 mn, glm::vec2 mx, glm::vec2 omn, glm::vec2 omx, float slack) {
  return mn.x >= omn.x - slack && mn.y >= omn.y - slack && mx.x <= omx.x + slack &&
         mx.y <= omx.y + slack;
}

// How far two boxes overlap, the smaller of the two spans (0: apart).
float Overlap(const Thing& a, const Thing& b) {
  const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
  const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
  return std::max(0.f, std::min(w, h));
}

Object* ButtonAbove(Object* o) {
  for (; o; o = o->parent()) {
    if (auto* b = o->GetComponent<Button>(); b && b->enabled()) return o;
  }
  return nullptr;
}

// The visible things of the screen canvases now.
std::vector<Thing> VisibleThings() {
  std::vector<Shown> shown = UiSystem::Get().Inspect();
  const glm::vec2 screen(Screen::width(), Screen::height());
  // Clip to the masks; drop what is clipped away or too faint to see.
  std::vector<Shown> seen;
  for (Shown e : shown) {
    if (e.scissor.z >= 0) {
      e.min = glm::max(e.min, glm::vec2(e.scissor.x, e.scissor.y));
      e.max = glm::min(e.max, glm::vec2(e.scissor.x + e.scissor.z, e.scissor.y + e.scissor.w));
    }
    if (e.max.x - e.min.x < 1 || e.max.y - e.min.y < 1) continue;
    if (e.alpha < 0.05f && e.kind != Shown::Kind::Button) continue;
    seen.push_back(e);
  }
  // Covered whole by an image drawn later (not one of its own parts).
  std::vector<bool> covered(seen.size(), false);
  for (size_t i = 0; i < seen.size(); ++i) {
    for (size_t j = i + 1; j < seen.size() && !covered[i]; ++j) {
      const Shown& c = seen[j];
      if (c.kind != Shown::Kind::Image || c.alpha < 0.5f) continue;
      if (IsAncestor(seen[i].object, c.object) || IsAncestor(c.object, seen[i].object)) continue;
      covered[i] = Inside(seen[i].min, seen[i].max, c.min, c.max, 0.5f);
    }
  }
  // Buttons and plates take in the texts and images drawn inside them.
  std::vector<Thing> things;
  auto grow = [&](Thing& t) {
    for (size_t k = 0; k < seen.size(); ++k) {
      if (covered[k] || seen[k].object == t.object || !IsAncestor(t.object, seen[k].object))
        continue;
      if (seen[k].kind == Shown::Kind::Button) continue;
      t.min = glm::min(t.min, seen[k].min);
      t.max = glm::max(t.max, seen[k].max);
    }
  };
  auto hasText = [&](Object* o) {
    for (size_t k = 0; k < seen.size(); ++k) {
      if (!covered[k] && seen[k].kind == Shown::Kind::Text && seen[k].object != o &&
          IsAncestor(o, seen[k].object))
        return true;
    }
    return false;
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    if (covered[i]) continue;
    const Shown& e = seen[i];
    Object* button = ButtonAbove(e.object);
    bool take = false;
    if (e.kind == Shown::Kind::Button) {
      take = true;
    } else if (e.kind == Shown::Kind::Text) {
      take = !button;
    } else if (!button && hasText(e.object)) {
      // A plate; a backdrop over most of the screen is not one.
      const glm::vec2 size = e.max - e.min;
      take = size.x * size.y < 0.6f * screen.x * screen.y;
    }
    if (!take) continue;
    Thing t{e.object, e.object->path(), e.min, e.max};
    if (e.kind != Shown::Kind::Text) grow(t);
    // One thing per object (an image and a button on the same object).
    bool dup = false;
    for (Thing& o : things) {
      if (o.object == t.object) {
        o.min = glm::min(o.min, t.min);
        o.max = glm::max(o.max, t.max);
        dup = true;
      }
    }
    if (!dup) things.push_back(t);
  }
  return things;
}

std::string Box(const Thing& t) {
  std::ostringstream s;
  s << "(" << int(t.min.x) << "," << int(t.min.y) << ")-(" << int(t.max.x) << "," << int(t.max.y)
    << ")";
  return s.str();
}

// Every overlap and every thing off the screen, one line each.
std::vector<std::string> Problems() {
  const std::vector<Thing> things = VisibleThings();
  const glm::vec2 screen(Screen::width(), Screen::height());
  std::vector<std::string> out;
  for (size_t i = 0; i < things.size(); ++i) {
    const Thing& a = things[i];
    if (!Inside(a.min, a.max, glm::vec2(0), screen, 1.f))
      out.push_back(a.name + " " + Box(a) + " leaves the screen");
    for (size_t j = i + 1; j < things.size(); ++j) {
      const Thing& b = things[j];
      if (IsAncestor(a.object, b.object) || IsAncestor(b.object, a.object)) continue;
      if (Overlap(a, b) > 1.f)
        out.push_back(a.name + " " + Box(a) + " overlaps " + b.name + " " + Box(b));
    }
  }
  return out;
}

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{540, 960}, {390, 844}, {360, 800}, {768, 1024}};

class LayoutTest : public test::GameSceneTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    Screen::SetSize(GetParam().w, GetParam().h);
    GameSceneTest::SetUp();
  }
  void TearDown() override {
    GameSceneTest::TearDown();
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
  }
  void Expect(const std::string& screen) {
    Frame();
    const std::vector<std::string> problems = Problems();
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << screen << " at " << GetParam().w << "x" << GetParam().h << ":"
                                  << all;
  }
  // The player's first touch, as the launcher answers it.
  void FirstTouch() {
    TutorialManager::instance->FirstTutorialOff();
    hud().OffStartUI();
  }
};

TEST_P(LayoutTest, TheStartScreenPlayAndTheFailureScreen) {
  Load(0);
  Expect("the start screen");
  FirstTouch();
  RunFor(0.5);  // the label has moved up by the time the first ball reaches the goal
  Fill(132);
  Expect("play, the goal filling");
  hud().OnRetryBtn();
  RunFor(1.1);
  ASSERT_TRUE(Shown(hud().retryBtn));
  Expect("the failure screen");
}

TEST_P(LayoutTest, TheClearScreenTheRankingAndTheBonusGauge) {
  Load(3);
  FirstTouch();
  Clear(132);
  RunFor(0.3);
  Expect("the clear screen, the ranking climbing");
  ASSERT_TRUE(FramesUntil([&] { return Shown(hud().rvGetBtn); }, 60 * 6));
  Expect("the clear screen, the rank landed");
  // Over a whole swing the arrow's tip and its shaft never cover a zone label.
  RVManager* rv = RVManager::instance;
  Object* gauge = rv->gameObject()->child(rv->gaugeNum);
  std::vector<Text*> labels;
  gauge->GetComponentsInChildren<Text>(labels);
  ASSERT_FALSE(labels.empty());
  Object* arrow = rv->arrow;
  auto* arrowRt = arrow->GetComponent<RectTransform>();
  int covered = 0;
  std::string firstCover;
  for (int f = 0; f < 130; ++f) {
    Frame();
    const glm::mat4 m = arrowRt->ToScreenOrWorld();
    const glm::vec2 lo = arrowRt->rectMin(), size = arrowRt->size();
    // The shaft's centre line and the tip's disc (the tip: child 0).
    std::vector<glm::vec2> points;
    for (int k = 0; k <= 20; ++k)
      points.emplace_back(m *
                          glm::vec4(lo.x + size.x * 0.5f, lo.y + size.y * float(k) / 20.f, 0, 1));
    if (arrow->childCount() > 0) {
      auto* tip = arrow->child(0)->GetComponent<RectTransform>();
      const glm::mat4 tm = tip->ToScreenOrWorld();
      const glm::vec2 tlo = tip->rectMin(), ts = tip->size();
      for (int k = 0; k < 16; ++k) {
        const float a = float(k) / 16.f * 6.2831853f;
        points.emplace_back(
            tm *
            glm::vec4(tlo + ts * 0.5f + 0.5f * ts * glm::vec2(std::cos(a), std::sin(a)), 0, 1));
      }
    }
    for (const UiSystem::Shown& e : UiSystem::Get().Inspect()) {
      if (e.kind != UiSystem::Shown::Kind::Text || !IsAncestor(gauge, e.object)) continue;
      for (glm::vec2 p : points) {
        if (p.x > e.min.x && p.x < e.max.x && p.y > e.min.y && p.y < e.max.y) {
          if (!covered++) firstCover = e.object->name + " at frame " + std::to_string(f);
          break;
        }
      }
    }
  }
  EXPECT_EQ(covered, 0) << "the arrow covers " << firstCover;
  ASSERT_TRUE(UntilNextShown());
  Expect("the clear screen with the bonus and next buttons");
}

TEST_P(LayoutTest, TheStoreItsTabsItsDialogAndItsRefusal) {
  prefs.SetInt("CoinCount", 250);
  Load(0);
  hud().OnStoreBtn();
  RunFor(0.2);
  Expect("the store");
  StoreManager* store = StoreManager::instance;
  store->OnEpicSkinPanel();
  Expect("the store's epic tab");
  store->ChangeSkin(5);  // 500 coins: refused
  RunFor(0.4);
  Expect("the store refusing a skin");
  store->OnGoodSkinPanel();
  store->ChangeSkin(1);  // 100 coins: offered
  ASSERT_TRUE(Shown(store->purchasePanel));
  Expect("the purchase dialog");
}

TEST_P(LayoutTest, TheSettingsPanel) {
  Load(0);
  hud().OnOffSettingPanel();
  Expect("the settings panel");
}

INSTANTIATE_TEST_SUITE_P(PhoneShapes, LayoutTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
}  // namespace md
