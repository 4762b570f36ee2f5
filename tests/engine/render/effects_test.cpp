// Trails keep a ring of recent positions and are drawn through the ones they
// bend at; particle bursts draw through the engine's random source, so a seed
// replays the same effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/render/particle_burst.h"
#include "engine/render/trail_renderer.h"
#include "engine/render/trail_strip.h"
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

// Every point of the trail lies within the tolerances of the kept piece that
// spans it; the head and the tail are kept as they are.
void ExpectStripCovers(const std::vector<TrailPoint>& in, const std::vector<TrailPoint>& kept,
                       float tol, float ageTol) {
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.front().pos, in.front().pos);
  EXPECT_EQ(kept.back().pos, in.back().pos);
  size_t piece = 0;
  for (const TrailPoint& p : in) {
    // Kept points come in the order of the trail, so the piece only moves on.
    while (piece + 2 < kept.size() && p.age > kept[piece + 1].age) ++piece;
    const TrailPoint &a = kept[piece], &b = kept[piece + 1];
    const glm::vec3 d = b.pos - a.pos;
    const float t =
        glm::dot(d, d) > 0 ? std::clamp(glm::dot(p.pos - a.pos, d) / glm::dot(d, d), 0.f, 1.f) : 0;
    EXPECT_LE(glm::distance(a.pos + d * t, p.pos), tol * 1.001f) << "age " << p.age;
    EXPECT_NEAR(a.age + (b.age - a.age) * t, p.age, ageTol * 1.001f) << "age " << p.age;
  }
}

TEST_F(EffectsTest, ATrailIsDrawnThroughThePointsItBendsAt) {
  const float tol = 0.02f, ageTol = 0.004f;
  struct Case {
    const char* name;
    glm::vec3 (*at)(float age);  // where the ball was `age` seconds ago
    size_t most;                 // at most this many points kept
    size_t least;
  };
  const Case cases[] = {
      {"straight at a steady speed", [](float a) { return glm::vec3(0, 12 * a, 0); }, 2, 2},
      {"straight, speeding up as it falls",
       [](float a) { return glm::vec3(0, 15 * a - 9.81f * a * a, 0); }, 6, 3},
      {"round a bend", [](float a) { return 2.f * glm::vec3(std::cos(6 * a), std::sin(6 * a), 0); },
       16, 6},
      {"back the way it came", [](float a) { return glm::vec3(std::abs(a - 0.1f) * 10, 0, 0); }, 4,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TrailPoint> in;
    for (int i = 0; i <= 13; ++i) in.push_back({c.at(i / 60.f), i / 60.f});
    std::vector<TrailPoint> kept(in.size());
    kept.resize(size_t(SimplifyTrail(in.data(), int(in.size()), tol, ageTol, kept.data())));
    EXPECT_LE(kept.size(), c.most);
    EXPECT_GE(kept.size(), c.least);
    ExpectStripCovers(in, kept, tol, ageTol);
  }
  // Two points or fewer are the trail itself.
  const TrailPoint two[2] = {{{0, 0, 0}, 0}, {{0, 1, 0}, 0.1f}};
  TrailPoint out[2];
  EXPECT_EQ(SimplifyTrail(two, 2, tol, ageTol, out), 2);
  EXPECT_EQ(out[1].pos, two[1].pos);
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
