#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// Logs the trigger calls it receives, with the other object's name.
class TriggerLog : public Component {
 public:
  std::vector<std::string> log;
  void OnTriggerEnter(Collider* c) override { log.push_back("enter " + c->gameObject()->name); }
  void OnTriggerStay(Collider* c) override { log.push_back("stay " + c->gameObject()->name); }
  void OnTriggerExit(Collider* c) override { log.push_back("exit " + c->gameObject()->name); }
  std::string Take() {
    std::string out;
    for (auto& s : log) out += (out.empty() ? "" : ", ") + s;
    log.clear();
    return out;
  }
};
// Registered, as the game's components are: the events go by the handlers
// the type has.
MD_REGISTER(TriggerLog) {}

class PhysicsComponents : public test::EngineTest {
 protected:
  void SetUp() override {
    RegisterType_TriggerLog();
    engine.SetFixedDeltaTime(0.02f);
    Physics::SetGravity({0.0f, -19.62f, 0.0f});
  }
  Object* Floor() {
    Object* floor = engine.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.25f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({10, 0.5f, 10});
    return floor;
  }
  Object* Ball(const std::string& name, glm::vec3 at) {
    Object* ball = engine.CreateObject(name);
    ball->layer = 13;
    ball->transform().SetPosition(at);
    ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>();
    return ball;
  }
  // One fixed step per frame of 0.02 s.
  void Steps(int n) { Frames(n, 0.02); }
};

TEST_F(PhysicsComponents, BallFallsOntoAFloorAndItsTransformFollows) {
  Floor();
  Object* ball = Ball("Ball", {0, 5, 0});
  Steps(100);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  EXPECT_LT(glm::length(ball->GetComponent<Rigidbody>()->velocity()), 0.05f);
}

// A ball resting in a cup that the game moves: it is carried by the cup's
// floor, and a sudden drop of the cup leaves it falling after the floor,
// never thrown through it. A ball the game moves itself still jumps there.
TEST_F(PhysicsComponents, ABallInAMovedCupStaysOnItsSideOfTheFloor) {
  Object* cup = engine.CreateObject("Cup");
  cup->AddComponent<Rigidbody>()->isKinematic = true;
  Object* floor = engine.CreateObject("CupFloor");
  floor->SetParent(cup);
  floor->transform().SetLocalPosition({0, -0.25f, 0});
  floor->AddComponent<BoxCollider>()->SetSize({10, 0.5f, 10});
  Object* ball = Ball("Ball", {0, 0.6f, 0});
  ball->SetParent(cup);
  Steps(40);
  for (float drop : {0.3f, 0.6f, 1.2f, 0.6f}) {  // the end of an in-expo sink
    cup->transform().Translate({0, -drop, 0});
    Steps(1);
    EXPECT_GT(ball->transform().position().y, cup->transform().position().y) << "drop " << drop;
  }
  Steps(40);
  EXPECT_NEAR(ball->transform().position().y - cup->transform().position().y, 0.5f, 0.03f);
  ball->transform().SetLocalPosition({3, 2, 0});
  Steps(1);
  EXPECT_NEAR(ball->transform().position().x, 3.f, 1e-3f);
}

// A ball at rest keeps its transform as the write-back last left it; every
// way it can move again still shows on the transform after the next step.
TEST_F(PhysicsComponents, ARestingBallShowsEveryMoveOnItsTransform) {
  Floor();
  Object* holder = engine.CreateObject("Holder");
  Object* ball = Ball("Ball", {0, 0.5f, 0});
  ball->SetParent(holder);
  Rigidbody* rb = ball->GetComponent<Rigidbody>();
  physics::World& w = PhysicsSystem::Get().world();
  auto settle = [&] {
    Steps(150);
    ASSERT_TRUE(w.IsSleeping(rb->bodyId()));
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  };
  auto follows = [&](const char* what) {
    EXPECT_NEAR(glm::length(ball->transform().position() - rb->position()), 0.f, 1e-4f) << what;
    EXPECT_NEAR(glm::dot(ball->transform().rotation(), rb->rotation()), 1.f, 1e-5f) << what;
  };
  settle();
  // Moved by the game: the body jumps there and falls back.
  ball->transform().SetPosition({2, 3, 0});
  Steps(1);
  EXPECT_NEAR(rb->position().x, 2.f, 1e-3f);
  EXPECT_GT(ball->transform().position().y, 2.5f);
  follows("set by the game");
  settle();
  // Moved by the world alone (a teleport): the transform takes the pose.
  const glm::quat turned = glm::angleAxis(0.7f, glm::vec3(0, 0, 1));
  w.SetPose(rb->bodyId(), {-2, 4, 0}, turned);
  Steps(1);
  EXPECT_NEAR(ball->transform().position().x, -2.f, 1e-3f);
  EXPECT_GT(ball->transform().position().y, 3.5f);
  follows("teleported");
  settle();
  // Woken by a push.
  rb->SetVelocity({0, 4, 0});
  Steps(1);
  EXPECT_GT(ball->transform().position().y, 0.55f);
  follows("pushed");
  settle();
  // The holder moves with the ball asleep in it: the ball stays where the
  // world has it, its local pose taking the difference.
  const glm::vec3 at = rb->position();
  holder->transform().SetPosition({1, 0, 0});
  Steps(1);
  EXPECT_NEAR(glm::length(ball->transform().position() - at), 0.f, 1e-4f);
  EXPECT_NEAR(ball->transform().localPosition().x, at.x - 1.f, 1e-4f);
  follows("holder moved");
}

TEST_F(PhysicsComponents, TriggerEventsReachBothObjects) {
  Floor();
  Object* zone = engine.CreateObject("Zone");
  zone->transform().SetPosition({0, 1, 0});
  zone->AddComponent<BoxCollider>()->isTrigger = true;
  zone->GetComponent<BoxCollider>()->SetSize({4, 2, 4});
  TriggerLog* zoneLog = zone->AddComponent<TriggerLog>();
  Object* ball = Ball("Ball", {0, 0.5f, 0});
  TriggerLog* ballLog = ball->AddComponent<TriggerLog>();

  Steps(1);
  EXPECT_EQ(zoneLog->Take(), "enter Ball");
  EXPECT_EQ(ballLog->Take(), "enter Zone");
  Steps(1);
  EXPECT_EQ(zoneLog->Take(), "stay Ball");
  // Deactivated inside: no exit; back where its transform says, it enters again.
  ball->SetActive(false);
  Steps(2);
  EXPECT_EQ(zoneLog->Take(), "");
  ball->transform().SetPosition({1, 0.5f, 0});
  ball->SetActive(true);
  Steps(1);
  EXPECT_EQ(zoneLog->Take(), "enter Ball");
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->position().x, 1.0f, 1e-3f);
  // Carried out of the zone by the game: exit.
  ball->transform().SetPosition({8, 0.5f, 0});
  Steps(1);
  EXPECT_EQ(zoneLog->Take(), "exit Ball");
}

TEST_F(PhysicsComponents, RadiusSetOnTheFieldGrowsTheBall) {
  Floor();
  Object* a = Ball("A", {0, 0.1f, 0});
  Object* b = Ball("B", {0.3f, 0.1f, 0});
  for (Object* o : {a, b}) o->GetComponent<SphereCollider>()->radius = 0.1f;
  Steps(5);
  for (Object* o : {a, b}) o->GetComponent<SphereCollider>()->radius = 0.5f;
  Steps(60);
  glm::vec3 d = a->transform().position() - b->transform().position();
  EXPECT_GT(glm::length(d), 0.97f);
}

TEST_F(PhysicsComponents, KinematicChildrenRideTheirTurningParentAndFallWhenReleased) {
  Object* box = engine.CreateObject("Box");
  box->transform().SetPosition({0, 10, 0});
  box->AddComponent<BoxCollider>()->SetSize({3, 0.2f, 3});
  Object* ball = Ball("Ball", {0, 0, 0});
  ball->SetParent(box, false);
  ball->transform().SetLocalPosition({0, 0.6f, 0});
  ball->GetComponent<Rigidbody>()->SetKinematic(true);
  // Turn the box over about z in 20 steps; the ball goes round with it.
  for (int i = 1; i <= 20; ++i) {
    box->transform().SetLocalRotation(
        glm::angleAxis(3.14159265f * float(i) / 20.0f, glm::vec3(0, 0, 1)));
    Steps(1);
  }
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->position().y, 9.4f, 1e-3f);
  ball->GetComponent<Rigidbody>()->isKinematic = false;
  Steps(40);
  EXPECT_LT(ball->transform().position().y, 5.0f);
}

TEST_F(PhysicsComponents, OverlapBoxFindsCollidersOnTheMask) {
  Floor();
  Object* a = Ball("A", {0, 0.5f, 0});
  Object* b = Ball("B", {1.5f, 0.5f, 0});
  b->layer = 10;
  Steps(1);
  std::vector<Collider*> found =
      Physics::OverlapBox({0, 1, 0}, {3, 1, 3}, glm::quat(1, 0, 0, 0), 1u << 13);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gameObject(), a);
  EXPECT_EQ(Physics::OverlapBoxCount({0, 1, 0}, {3, 1, 3}, glm::quat(1, 0, 0, 0), 1u << 10), 1);
}

TEST_F(PhysicsComponents, SceneSectionSetsGravityStepAndIgnoredLayers) {
  nlohmann::json doc = {
      {"physics",
       {{"gravity", {0, -5, 0}}, {"fixedDeltaTime", 0.03}, {"ignoreLayerCollisions", {{10, 13}}}}},
      {"objects", nlohmann::json::array()}};
  std::string error;
  ASSERT_TRUE(engine.LoadSceneFromJson(doc, "test.json", &error)) << error;
  EXPECT_EQ(Physics::gravity(), glm::vec3(0, -5, 0));
  EXPECT_FLOAT_EQ(engine.fixedDeltaTime(), 0.03f);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(13, 10));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(13, 13));

  nlohmann::json bad = {{"physics", {{"gravity", {0, -5}}}}, {"objects", nlohmann::json::array()}};
  EXPECT_FALSE(engine.LoadSceneFromJson(bad, "bad.json", &error));
  EXPECT_NE(error.find("gravity"), std::string::npos) << error;
}

}  // namespace
}  // namespace md
