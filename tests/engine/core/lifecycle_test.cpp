// Lifecycle order at scene load and at activation, deferred destroy, copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// One log for all components, so the order between different objects can be compared. It outlives
// each test, so SetUp empties it.
std::vector<std::string> g_log;

// Records each lifecycle callback as "label.Callback". Update only counts, so that running frames
// does not fill the log.
class Probe : public Component {
 public:
  std::string label;
  // One reference to an object and one to a component, since a copy has to retarget both kinds.
  // Scene files write them as paths, from the root ("/Outside") or from the object itself
  // ("./Inner").
  Object* partner = nullptr;
  Probe* peer = nullptr;
  void Awake() override { g_log.push_back(label + ".Awake"); }
  void OnEnable() override { g_log.push_back(label + ".OnEnable"); }
  void Start() override { g_log.push_back(label + ".Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { g_log.push_back(label + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(label + ".OnDestroy"); }
  void Ping() { g_log.push_back(label + ".Ping"); }
  int updates = 0;
};

// The field names are the keys used in the scene JSON, and the Op name is what Invoke looks up.
MD_REGISTER(Probe) {
  t.Field("label", &Probe::label);
  t.Field("partner", &Probe::partner);
  t.Field("peer", &Probe::peer);
  t.Op("Ping", &Probe::Ping);
}

// Per-frame callbacks: a type with none of its own, one that has them from a
// base, and one that declares them out of the registration's sight.
class Quiet : public Component {
 public:
  std::string label;
  void Start() override { g_log.push_back(label + ".Start"); }
};
class Ticking : public Component {
 public:
  std::string label;
  void FixedUpdate() override { g_log.push_back(label + ".Fixed"); }
  void LateUpdate() override { g_log.push_back(label + ".Late"); }
};
// Overrides nothing itself: its FixedUpdate and LateUpdate are inherited and must still be found.
class TickingHeir : public Ticking {};
class Hidden : public Component {
 public:
  std::string label;

 private:
  // Being private, it cannot be named from outside the class, but a virtual call through Component
  // still reaches it.
  void Update() override { g_log.push_back(label + ".Update"); }
};

MD_REGISTER(Quiet) {
  t.Field("label", &Quiet::label);
}
MD_REGISTER(Ticking) {
  t.Field("label", &Ticking::label);
}
MD_REGISTER(TickingHeir) {
  // `label` is inherited, so this pointer has the type of a member of Ticking, not of TickingHeir.
  t.Field("label", &TickingHeir::label);
}
MD_REGISTER(Hidden) {
  t.Field("label", &Hidden::label);
}

class LifecycleTest : public test::EngineTest {
 protected:
  // The types must be registered before Load, because the scene JSON refers to them by name.
  void SetUp() override {
    RegisterType_Probe();
    RegisterType_Quiet();
    RegisterType_Ticking();
    RegisterType_TickingHeir();
    RegisterType_Hidden();
    g_log.clear();
  }
  void Load(const nlohmann::json& j) {
    std::string err;
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(engine.LoadSceneFromJson(j, "test.json", &err)) << err;
  }
};

TEST_F(LifecycleTest, LoadWakesObjectByObjectInFileOrderAndStartsOnFirstFrame) {
  Load(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "a1"}, {"type": "Probe", "label": "a2"}],
     "children": [{"name": "A1", "components": [{"type": "Probe", "label": "child"}]}]},
    {"name": "B", "components": [{"type": "Probe", "label": "b", "enabled": false}]},
    {"name": "C", "active": false, "components": [{"type": "Probe", "label": "c"}]}
  ]})"_json);
  // Each component gets Awake and OnEnable together before the next one wakes, and a child comes
  // before the next root. The disabled `b` gets Awake alone, and `c` on its inactive object gets
  // nothing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1.Awake", "a1.OnEnable", "a2.Awake", "a2.OnEnable",
                                             "child.Awake", "child.OnEnable", "b.Awake"}));
  g_log.clear();
  Frame();
  // `b` is missing because a disabled component is not started.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1.Start", "a2.Start", "child.Start"}));
}

TEST_F(LifecycleTest, ActivatingAnInactiveSubtreeWakesItTopDownOnce) {
  Load(R"({"objects": [
    {"name": "Slot", "active": false, "components": [{"type": "Probe", "label": "slot"}],
     "children": [{"name": "Design", "components": [{"type": "Probe", "label": "design"}],
                   "children": [{"name": "Gate", "active": false, "components": [{"type": "Probe", "label": "gate"}]}]}]}
  ]})"_json);
  EXPECT_TRUE(g_log.empty());
  Object* slot = engine.Find("/Slot");
  slot->SetActive(true);
  // Gate is inactive in its own right, so activating its ancestors does not wake it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"slot.Awake", "slot.OnEnable", "design.Awake",
                                             "design.OnEnable"}));
  g_log.clear();
  slot->SetActive(false);
  slot->SetActive(true);
  // Awake runs once; OnEnable again; the inactive gate stays asleep.
  EXPECT_EQ(g_log, (std::vector<std::string>{"slot.OnDisable", "design.OnDisable", "slot.OnEnable",
                                             "design.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  Load(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "a"}]}]})"_json);
  // Lets Start run first, so that the cleared log afterwards shows only what the destroy causes.
  Frame();
  g_log.clear();
  Object* a = engine.Find("/A");
  Destroy(a);
  // Until the frame ends the object can still be found, and its callbacks wait as well.
  EXPECT_NE(engine.Find("/A"), nullptr);
  EXPECT_TRUE(g_log.empty());
  Frame();
  EXPECT_EQ(engine.Find("/A"), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, InstantiateCopiesFieldsAndRetargetsReferencesInsideTheCopy) {
  Load(R"({"objects": [
    {"name": "Outside"},
    {"name": "Tpl", "active": false,
     "components": [{"type": "Probe", "label": "tpl", "partner": "/Outside", "peer": "./Inner"}],
     "children": [{"name": "Inner", "components": [{"type": "Probe", "label": "inner", "partner": "/Tpl"}]}]}
  ]})"_json);
  Object* tpl = engine.Find("/Tpl");
  // The copy takes over the template's inactive state, so its fields can be checked before
  // anything wakes.
  Object* copy = Instantiate(tpl, nullptr);
  ASSERT_NE(copy, tpl);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_TRUE(g_log.empty()) << "an inactive copy does not wake";
  auto* p = copy->GetComponent<Probe>();
  auto* inner = copy->child(0)->GetComponent<Probe>();
  EXPECT_EQ(p->label, "tpl");
  EXPECT_EQ(p->partner, engine.Find("/Outside"));  // outside the subtree: kept
  EXPECT_EQ(p->peer, inner);                       // inside: points at the copy
  // The template's inner Probe pointed at "/Tpl", the root of the copied subtree, so here it must
  // point at the root of the copy.
  EXPECT_EQ(inner->partner, copy);
  copy->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"tpl.Awake", "tpl.OnEnable", "inner.Awake",
                                             "inner.OnEnable"}));
}

TEST_F(LifecycleTest, FrameCallbacksReachEveryTypeThatHasThemInEnableOrder) {
  engine.SetFixedDeltaTime(float(1.0 / 60.0));  // one fixed step a frame
  Load(R"({"objects": [
    {"name": "A", "components": [{"type": "Ticking", "label": "t"}, {"type": "Quiet", "label": "q"},
                                 {"type": "Hidden", "label": "h"}]},
    {"name": "B", "components": [{"type": "TickingHeir", "label": "heir"}]}
  ]})"_json);
  // The first frame also runs Quiet's Start; clearing the log after it leaves only per-frame
  // callbacks to compare.
  Frame();
  g_log.clear();
  Frame();
  // The phases run one after another over all objects: every fixed step, then Update, then
  // LateUpdate. Within a phase the order is that of enabling, so `t` comes before `heir`.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"t.Fixed", "heir.Fixed", "h.Update", "t.Late", "heir.Late"}));
  // Off and on again: back in the loops, now after the others.
  Object* a = engine.Find("/A");
  // Enabling again puts A's components at the end of the order, so `t` now follows `heir` in both
  // phases.
  a->SetActive(false);
  a->SetActive(true);
  g_log.clear();
  Frame();
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"heir.Fixed", "t.Fixed", "h.Update", "heir.Late", "t.Late"}));
  // Gone: heard no more, and the others keep theirs.
  Destroy(engine.Find("/B"));
  // The destroy completes in this frame, so the one measured is the next.
  Frame();
  g_log.clear();
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"t.Fixed", "h.Update", "t.Late"}));
}

TEST_F(LifecycleTest, FixedStepsRestartedMeetARoundAtTheSameTimesWheneverItBegins) {
  // 0.02 s steps under 1/60 s frames: five steps in six frames, and which
  // frames step depends on when the count began.
  engine.SetFixedDeltaTime(0.02f);
  Load(R"({"objects": [{"name": "A", "components": [{"type": "Ticking", "label": "t"}]}]})"_json);
  // Clears the log before each frame, so every entry of the result is the number of fixed steps in
  // that frame alone.
  auto stepsPerFrame = [&](int frames) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
      g_log.clear();
      Frame();
      out.push_back(int(std::count(g_log.begin(), g_log.end(), "t.Fixed")));
    }
    return out;
  };
  std::vector<std::vector<int>> rounds, unrestarted;
  for (int wait = 0; wait < 6; ++wait) {
    Frames(wait);
    engine.RestartFixedSteps();
    rounds.push_back(stepsPerFrame(12));
    // Twelve frames are two whole cycles of six, so after the measured round the count is back
    // where the restart put it. The extra wait + 1 frames then shift it by 1 to 6 frames, and the
    // unrestarted rounds begin at different points of the cycle.
    Frames(wait + 1);
    unrestarted.push_back(stepsPerFrame(12));
  }
  for (size_t i = 1; i < rounds.size(); ++i) EXPECT_EQ(rounds[i], rounds[0]) << "wait " << i;
  // Twelve frames last 0.2 s, which holds ten steps of 0.02 s. A step is longer than a frame, so
  // they fall in ten separate frames.
  EXPECT_EQ(std::count(rounds[0].begin(), rounds[0].end(), 1), 10) << "ten steps in twelve frames";
  // One frame is about 0.0167 s, less than the 0.02 s of a step.
  EXPECT_EQ(rounds[0][0], 0) << "the first step comes a whole step after the restart";
  bool anyOther = false;
  for (const auto& u : unrestarted) anyOther |= u != unrestarted[0];
  EXPECT_TRUE(anyOther) << "without the restart the steps fall on other frames";
}

TEST_F(LifecycleTest, InvokeCallsARegisteredOperationAfterAGameTimeDelay) {
  Load(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "a"}]}]})"_json);
  Frame();
  g_log.clear();
  auto* p = engine.Find("/A")->GetComponent<Probe>();
  // The operation is found by its registered name, not through a function pointer.
  p->Invoke("Ping", 0.5f);
  RunFor(0.45);
  EXPECT_TRUE(g_log.empty());
  // Brings the total to 0.55 s, past the 0.5 s delay; the check before it stood at 0.45 s.
  RunFor(0.1);
  EXPECT_EQ(g_log, std::vector<std::string>{"a.Ping"});
}

}  // namespace
}  // namespace md
