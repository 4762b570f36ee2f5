// The application's focus and pause changes reach the active, enabled
// components once per change, in update order, and nobody else; the time of
// a pause is not game time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace md {
namespace {

std::vector<std::string> g_heard;

// Writes each change it hears to g_heard as label.change, so one list shows both who heard it and
// in what order.
class Listener : public Component {
 public:
  std::string label;
  Listener* enableOnFocus = nullptr;
  void OnApplicationFocus(bool hasFocus) override {
    g_heard.push_back(label + (hasFocus ? ".focus" : ".blur"));
    if (enableOnFocus) enableOnFocus->SetEnabled(true);
  }
  void OnApplicationPause(bool paused) override {
    g_heard.push_back(label + (paused ? ".pause" : ".resume"));
  }
};

class AppEventsTest : public test::EngineTest {
 protected:
  void SetUp() override { g_heard.clear(); }
  Listener* Add(const std::string& label, Object* on = nullptr) {
    // With no object given, the listener gets a new one named after its label.
    if (!on) on = engine.CreateObject(label);
    auto* l = on->AddComponent<Listener>();
    l->label = label;
    return l;
  }
};

// b is disabled and c sits on an inactive object, so neither may turn up in the lists; a and d
// must answer in the order they were added.
TEST_F(AppEventsTest, ChangesReachActiveEnabledComponentsOnce) {
  Add("a");
  Add("b")->SetEnabled(false);
  Object* hidden = engine.CreateObject("hidden");
  Add("c", hidden);
  hidden->SetActive(false);
  Add("d");
  Frame();
  EXPECT_TRUE(engine.applicationHasFocus());
  EXPECT_FALSE(engine.applicationPaused());

  // Minimising: focus goes first, then the pause; repeats send nothing.
  engine.SetApplicationFocus(false);
  engine.SetApplicationFocus(false);
  engine.SetApplicationPaused(true);
  engine.SetApplicationPaused(true);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"a.blur", "d.blur", "a.pause", "d.pause"}));
  EXPECT_FALSE(engine.applicationHasFocus());
  EXPECT_TRUE(engine.applicationPaused());

  g_heard.clear();
  engine.SetApplicationPaused(false);
  // Coming back mirrors the way out: the pause is lifted before the focus returns.
  engine.SetApplicationFocus(true);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"a.resume", "d.resume", "a.focus", "d.focus"}));
}

// late is created before first but enabled only inside first's blur handler. It must miss the blur
// being sent, and on the next change it comes after first, because the order follows enabling, not
// creation.
TEST_F(AppEventsTest, ComponentEnabledByAHandlerHearsTheNextChange) {
  Listener* late = Add("late");
  late->SetEnabled(false);
  Add("first")->enableOnFocus = late;
  engine.SetApplicationFocus(false);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"first.blur"}));
  engine.SetApplicationFocus(true);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"first.blur", "first.focus", "late.focus"}));
  Frame();  // the update list is whole again
}

TEST_F(AppEventsTest, AResumeLeavesOutThePausedTime) {
  Frames(30);
  const double before = engine.time();
  engine.SetApplicationPaused(true);
  clock.Advance(40.0);  // the page hidden for 40 s: no frames run
  engine.SetApplicationPaused(false);
  Frame();
  EXPECT_NEAR(engine.deltaTime(), 1.0 / 60.0, 1e-6);
  EXPECT_NEAR(engine.time() - before, 1.0 / 60.0, 1e-6);
  // The real time goes on.
  EXPECT_NEAR(engine.realTime(), 30.0 / 60.0 + 40.0 + 1.0 / 60.0, 1e-6);
}

}  // namespace
}  // namespace md
