// Trails keep a ring of recent positions; particle bursts draw through the
// engine's random source, so a seed replays the same effect.
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/render/particle_burst.h"
#include "engine/render/trail_renderer.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class EffectsTest : public test::EngineTest {};

TEST_F(EffectsTest, ATrailKeepsPositionsForItsTimeAndSkipsTinyMoves) {
  Object* ball = engine.CreateObject("Ball");
  TrailRenderer* trail = ball->AddComponent<TrailRenderer>();
  trail->time = 0.25f;
  trail->minVertexDistance = 0.1f;
  double t = 0;
  for (int i = 0; i < 30; ++i) {
    t = i / 60.0;
    ball->transform().SetPosition({0, -0.2f * i, 0});
    trail->Sample(t);
  }
  // 0.25 s at 60 samples a second.
  EXPECT_GE(trail->count(), 15);
  EXPECT_LE(trail->count(), 16);
  EXPECT_GE(t - trail->point(0).time, 0.23);
  // Moves below minVertexDistance add no point.
  const int n = trail->count();
  ball->transform().Translate({0.01f, 0, 0});
  trail->Sample(t);
  EXPECT_EQ(trail->count(), n);
  // Standing still, the trail runs out.
  trail->Sample(t + 1);
  EXPECT_LE(trail->count(), 1);
  // Switching the ball off forgets it (a pooled ball comes back clean).
  ball->SetActive(false);
  EXPECT_EQ(trail->count(), 0);
}

TEST_F(EffectsTest, ABurstPlaysOnActivationAndReplaysTheSameFromTheSameSeed) {
  auto run = [&](uint64_t seed) {
    Random::Seed(seed);
    Object* fx = engine.CreateObject("Effect");
    fx->SetActive(false);
    ParticleBurst* pb = fx->AddComponent<ParticleBurst>();
    pb->count = 12;
    pb->lifetime = {0.5f, 0.5f};
    fx->SetActive(true);  // "switch the effect on"
    EXPECT_EQ(pb->particles().size(), 12u);
    Frames(6);
    std::vector<glm::vec3> at;
    for (auto& p : pb->particles()) at.push_back(pb->ParticleWorld(p));
    RunFor(0.5);
    EXPECT_TRUE(pb->particles().empty()) << "particles live their lifetime";
    EXPECT_FALSE(pb->isPlaying());
    Destroy(fx);
    Frame();
    return at;
  };
  const auto a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace md
