// A manager reached as needed: the scene's check holds the type, and a scene
// whose manager never wakes (its object inactive) stops the program with the
// manager's name at the first call, not with a null pointer later.
#include "engine/core/manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/registry.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class Hub : public Component {
 public:
  static inline Hub* instance = nullptr;
  int calls = 0;
  void Awake() override {
    if (!instance) instance = this;
  }
  void OnDestroy() override {
    if (instance == this) instance = nullptr;
  }
};
class Caller : public Component {
 public:
  void Start() override { ++Need<Hub>().calls; }
};

MD_REGISTER(Hub) {}
MD_REGISTER(Caller) {
  t.Needs("Hub");
}

class ManagerTest : public test::EngineTest {
 protected:
  void SetUp() override {
    RegisterType_Hub();
    RegisterType_Caller();
  }
  static nlohmann::json Scene(bool hubActive) {
    return {{"objects",
             {{{"name", "Hub"}, {"active", hubActive}, {"components", {{{"type", "Hub"}}}}},
              {{"name", "Caller"}, {"components", {{{"type", "Caller"}}}}}}}};
  }
};

TEST_F(ManagerTest, ANeededManagerThatNeverWokeStopsTheProgramWithItsName) {
  std::string err;
  ASSERT_TRUE(engine.LoadSceneFromJson(Scene(true), "hub.json", &err)) << err;
  Frame();
  ASSERT_NE(Find<Hub>(), nullptr);
  EXPECT_EQ(Find<Hub>()->calls, 1);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        engine.LoadSceneFromJson(Scene(false), "hub.json", &err);
        Frame();
      },
      "Hub is needed here and the scene has none awake");
}

}  // namespace
}  // namespace md
