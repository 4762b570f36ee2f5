// Lifecycle order at scene load and at activation, deferred destroy, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

std::vector<std::string> g_log;

class Probe : public Component {
 public:
  std::string label;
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

MD_REGISTER(Probe) {
  t.Field("label", &Probe::label);
  t.Field("partner", &Probe::partner);
  t.Field("peer", &Probe::peer);
  t.Op("Ping", &Probe::Ping);
}

class LifecycleTest : public test::EngineTest {
 protected:
  void SetUp() override { g_log.clear(); }
  void Load(const nlohmann::json& j) {
    std::string err;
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
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1.Awake", "a1.OnEnable", "a2.Awake", "a2.OnEnable",
                                             "child.Awake", "child.OnEnable", "b.Awake"}));
  g_log.clear();
  Frame();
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
  Frame();
  g_log.clear();
  Object* a = engine.Find("/A");
  Destroy(a);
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
  Object* copy = Instantiate(tpl, nullptr);
  ASSERT_NE(copy, tpl);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_TRUE(g_log.empty()) << "an inactive copy does not wake";
  auto* p = copy->GetComponent<Probe>();
  auto* inner = copy->child(0)->GetComponent<Probe>();
  EXPECT_EQ(p->label, "tpl");
  EXPECT_EQ(p->partner, engine.Find("/Outside"));  // outside the subtree: kept
  EXPECT_EQ(p->peer, inner);                       // inside: points at the copy
  EXPECT_EQ(inner->partner, copy);
  copy->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"tpl.Awake", "tpl.OnEnable", "inner.Awake",
                                             "inner.OnEnable"}));
}

TEST_F(LifecycleTest, InvokeCallsARegisteredOperationAfterAGameTimeDelay) {
  Load(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "a"}]}]})"_json);
  Frame();
  g_log.clear();
  auto* p = engine.Find("/A")->GetComponent<Probe>();
  p->Invoke("Ping", 0.5f);
  RunFor(0.45);
  EXPECT_TRUE(g_log.empty());
  RunFor(0.1);
  EXPECT_EQ(g_log, std::vector<std::string>{"a.Ping"});
}

}  // namespace
}  // namespace md
