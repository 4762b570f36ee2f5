#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "bench/scenes.h"
#include "engine/physics/contact_solver.h"
#include "engine/physics/world.h"
#include "world_fixture.h"

namespace md::physics {
namespace {

using namespace testing;

TEST(Solver, BallDroppedFrom100UnitsStaysOnAThinFloor) {
  for (float dt : {0.02f, 0.03f}) {
    SCOPED_TRACE(dt);
    World w = MakeWorld();
    AddStaticBox(w, {0, -0.25f, 0}, {5, 0.25f, 5});
    BodyId ball = AddBall(w, {0, 100, 0});
    float lowest = 100.0f;
    for (int i = 0; i < 300; ++i) {
      w.Step(dt);
      lowest = std::min(lowest, w.GetPosition(ball).y);
    }
    EXPECT_GT(lowest, 0.4f);  // never more than 0.1 into the floor
    EXPECT_NEAR(w.GetPosition(ball).y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(w.GetLinearVelocity(ball)), 0.05f);
  }
}

TEST(Solver, FastBallsDoNotPassThroughEachOther) {
  World w = MakeWorld({0, 0, 0});
  BodyId a = AddBall(w, {-3, 0, 0});
  BodyId b = AddBall(w, {3, 0, 0});
  w.SetLinearVelocity(a, {60, 0, 0});
  w.SetLinearVelocity(b, {-60, 0, 0});
  for (int i = 0; i < 10; ++i) {
    w.Step(kDt);
    ASSERT_LT(w.GetPosition(a).x, w.GetPosition(b).x) << "step " << i;
  }
}

TEST(Solver, GrowingRadiusPushesNeighboursApart) {
  World w = MakeWorld();
  AddStaticBox(w, {0, -0.5f, 0}, {20, 0.5f, 20});
  // A row of small balls 0.3 apart, each growing to radius 0.5 in 8 steps.
  std::vector<BodyId> balls;
  for (int i = 0; i < 6; ++i) balls.push_back(AddBall(w, {0.3f * float(i), 0.1f, 0}, 0.1f));
  for (int k = 1; k <= 8; ++k) {
    for (BodyId b : balls) w.SetRadius(SphereOf(w, b), 0.1f + 0.05f * float(k));
    for (int i = 0; i < 3; ++i) w.Step(kDt);
  }
  for (int i = 0; i < 100; ++i) w.Step(kDt);
  for (size_t i = 0; i < balls.size(); ++i)
    for (size_t j = i + 1; j < balls.size(); ++j)
      EXPECT_GT(glm::length(w.GetPosition(balls[i]) - w.GetPosition(balls[j])), 0.97f);
}

TEST(Solver, BallsRollDownASlope) {
  World w = MakeWorld();
  BodyId ramp = w.CreateBody(
      {.type = BodyType::Static, .rotation = glm::angleAxis(-0.3f, glm::vec3(0, 0, 1))});
  w.AddCollider(ramp, ColliderDef::Box({10, 0.25f, 2}));
  BodyId ball = AddBall(w, {0, 1, 0});
  for (int i = 0; i < 30; ++i) w.Step(kDt);
  // Rolling without slipping: spin matches speed / radius about -z.
  glm::vec3 v = w.GetLinearVelocity(ball), spin = w.GetAngularVelocity(ball);
  EXPECT_GT(v.x, 1.0f);
  EXPECT_NEAR(-spin.z * 0.5f, glm::length(v), 0.1f * glm::length(v));
}

// Positions of a pour of balls into the cup, as raw bits.
std::vector<glm::vec3> PourPositions() {
  scenes::OurScene s(scenes::Pour(300));
  for (int i = 0; i < 150; ++i) s.Step();
  return s.Positions();
}

TEST(Solver, SameInputsGiveBitIdenticalPositions) {
  std::vector<glm::vec3> a = PourPositions();
  std::vector<glm::vec3> b = PourPositions();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(glm::vec3)), 0);
}

TEST(Solver, PileAndColumnSettleWithoutLeaks) {
  struct Case {
    const char* name;
    scenes::Scene scene;
  };
  const Case cases[] = {{"pile", scenes::Pile(400)}, {"column", scenes::Column(400)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenes::OurScene s(c.scene);
    for (int i = 0; i < 400; ++i) s.Step();
    std::vector<glm::vec3> p = s.Positions();
    EXPECT_LT(s.KineticEnergyPerBall(), 0.02);
    EXPECT_LT(scenes::WorstOverlap(c.scene, p), 0.05f);
    EXPECT_EQ(scenes::Leaked(c.scene, p), 0);
    if (c.scene.freezeZ) {
      for (const glm::vec3& x : p) ASSERT_EQ(x.z, 0.0f);
    }
  }
}

// A small stack the contact solver works on directly: three balls in a row
// on a floor, a fourth ball touching nothing, and the zero state after them.
struct SolverRig {
  static constexpr uint32_t kBodies = 4;
  std::vector<BodyState> states;
  ContactSolver solver;
  explicit SolverRig(int lanes) : states(kBodies + 1) {
    solver.SetLanes(lanes);
    for (uint32_t i = 0; i < kBodies; ++i)
      states[i] = {{0.1f * float(i), -1.0f, 0.0f, 2.5f},
                   {0.0f, 0.3f, 0.0f, 2.5f},
                   {1.0f, 1.0f, 1.0f, 2.5f},
                   {0, 0, 0, 0}};
  }
  // One step's contacts, closing in a little more each step.
  void Step(int step) {
    solver.contacts.clear();
    const float gap = -0.01f * float(step);
    for (uint32_t i = 0; i + 1 < 3; ++i) {
      Contact c;
      c.a = i, c.b = i + 1, c.key = i + 1;
      c.normal = glm::normalize(glm::vec3(0.1f, 1.0f, 0.05f * float(i)));
      c.separation = gap, c.ra = c.rb = 0.5f, c.friction = 0.6f;
      solver.contacts.push_back(c);
    }
    Contact floor;
    floor.a = 0, floor.b = 9, floor.key = 7 | kSurfaceKeyBit, floor.surface = true;
    floor.normal = {0.0f, -1.0f, 0.0f};
    floor.separation = gap, floor.ra = 0.5f, floor.friction = 0.6f;
    floor.surfaceVelocity = {0.2f, 0.0f, 0.0f};
    solver.contacts.push_back(floor);
    for (BodyState& s : states) std::fill(std::begin(s.dp), std::end(s.dp), 0.0f);
    solver.Prepare(states, kBodies, 1.0f);
    solver.WarmStart(states.data());
    for (int i = 0; i < 4; ++i) {
      solver.Solve(states.data(), 0.005f);
      solver.Project(states.data(), 0.2f, 0.015f, 0.005f * float(i + 1), i < 3);
    }
    solver.StoreImpulses(kBodies);
  }
};

TEST(Solver, KeptBatchesGiveTheBitsOfBatchesMadeAfresh) {
  for (int lanes : {4, 8, 16}) {
    if (lanes > LanesAvailable()) continue;
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    SolverRig kept(lanes), fresh(lanes);
    for (int step = 0; step < 4; ++step) {
      // Forgetting the ball that touches nothing changes no impulse, but
      // makes the solver colour and lay out its batches again.
      if (step > 0) fresh.solver.Forget(3);
      kept.Step(step);
      fresh.Step(step);
      EXPECT_EQ(kept.solver.KeptLayout(), step > 0) << "step " << step;
      EXPECT_FALSE(fresh.solver.KeptLayout()) << "step " << step;
      ASSERT_EQ(std::memcmp(kept.states.data(), fresh.states.data(),
                            kept.states.size() * sizeof(BodyState)),
                0)
          << "step " << step;
    }
    // The warm start carried the impulses along: the balls pushed each other.
    EXPECT_NE(kept.states[0].v[1], -1.0f);
  }
}

// An open box: floor and four walls on one kinematic body.
BodyId AddOpenBox(World& w, glm::vec3 at) {
  BodyId box = w.CreateBody({.type = BodyType::Kinematic, .position = at});
  w.AddCollider(box, ColliderDef::Box({1.5f, 0.1f, 1.5f}, {0, -0.1f, 0}));
  w.AddCollider(box, ColliderDef::Box({0.1f, 1, 1.5f}, {-1.6f, 1, 0}));
  w.AddCollider(box, ColliderDef::Box({0.1f, 1, 1.5f}, {1.6f, 1, 0}));
  w.AddCollider(box, ColliderDef::Box({1.5f, 1, 0.1f}, {0, 1, -1.6f}));
  w.AddCollider(box, ColliderDef::Box({1.5f, 1, 0.1f}, {0, 1, 1.6f}));
  return box;
}

TEST(Kinematic, DraggedCupCarriesTheBallsInIt) {
  World w = MakeWorld();
  BodyId cup = AddOpenBox(w, {0, 0, 0});
  std::vector<BodyId> balls;
  for (int i = 0; i < 4; ++i) balls.push_back(AddBall(w, {-0.6f + 0.4f * i, 0.5f + i, 0}, 0.4f));
  for (int i = 0; i < 50; ++i) w.Step(kDt);
  // Drag 6 units along x over 1 s, then hold.
  for (int i = 1; i <= 50; ++i) {
    w.MoveKinematic(cup, {6.0f * float(i) / 50.0f, 0, 0}, kIdentity);
    w.Step(kDt);
  }
  for (int i = 0; i < 50; ++i) w.Step(kDt);
  EXPECT_NEAR(w.GetPosition(cup).x, 6.0f, 1e-5f);
  for (BodyId b : balls) {
    glm::vec3 p = w.GetPosition(b);
    EXPECT_GT(p.x, 6.0f - 1.5f);
    EXPECT_LT(p.x, 6.0f + 1.5f);
    EXPECT_GT(p.y, 0.0f);
  }
}

TEST(Kinematic, TurningBoxCarriesItsBallsAndMadeDynamicTheyFallOut) {
  World w = MakeWorld();
  BodyId box = AddOpenBox(w, {0, 10, 0});
  // Balls held in the box as kinematic bodies that follow it.
  const glm::vec3 local[] = {{-0.6f, 0.5f, 0}, {0.6f, 0.5f, 0}, {0, 0.5f, 0.6f}, {0, 0.5f, -0.6f}};
  std::vector<BodyId> balls;
  for (glm::vec3 l : local) {
    BodyId b = AddBall(w, glm::vec3(0, 10, 0) + l, 0.4f);
    w.SetType(b, BodyType::Kinematic);
    balls.push_back(b);
  }
  // Turn over about z in 20 steps (0.4 s); the balls go round with it.
  for (int i = 1; i <= 20; ++i) {
    glm::quat q = glm::angleAxis(3.14159265f * float(i) / 20.0f, glm::vec3(0, 0, 1));
    w.MoveKinematic(box, {0, 10, 0}, q);
    for (size_t k = 0; k < balls.size(); ++k)
      w.MoveKinematic(balls[k], glm::vec3(0, 10, 0) + q * local[k], q);
    w.Step(kDt);
  }
  for (BodyId b : balls) EXPECT_NEAR(w.GetPosition(b).y, 9.5f, 1e-3f);  // upside down
  // Let go: the balls fall out of the upturned box.
  for (BodyId b : balls) w.SetType(b, BodyType::Dynamic);
  for (int i = 0; i < 50; ++i) w.Step(kDt);
  for (BodyId b : balls) EXPECT_LT(w.GetPosition(b).y, 5.0f);
}

TEST(Kinematic, TurntableCarriesABallRestingOnIt) {
  World w = MakeWorld();
  BodyId table = w.CreateBody({.type = BodyType::Kinematic});
  w.AddCollider(table, ColliderDef::Box({5, 0.25f, 5}, {0, -0.25f, 0}));
  BodyId ball = AddBall(w, {3, 0.5f, 0});
  for (int i = 0; i < 20; ++i) w.Step(kDt);
  // A quarter turn about y over 1 s: friction carries the ball round.
  for (int i = 1; i <= 50; ++i) {
    w.MoveKinematic(table, {0, 0, 0},
                    glm::angleAxis(1.5707963f * float(i) / 50.0f, glm::vec3(0, 1, 0)));
    w.Step(kDt);
  }
  glm::vec3 p = w.GetPosition(ball);
  EXPECT_LT(p.z, -1.0f);  // +x turned towards -z (the ball slips and lags a little)
}

}  // namespace
}  // namespace md::physics
