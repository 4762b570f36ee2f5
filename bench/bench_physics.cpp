// One fixed step of our world against Bullet on the same bodies: balls settled
// in a cup, in a z-frozen column, and poured into the cup.
//
// Bullet runs in three set-ups:
// - default: a btDiscreteDynamicsWorld as it comes (split impulse on, friction
//   0.5 per body, so 0.25 per contact; bodies fall asleep);
// - fair: split impulse off, friction per body sqrt(0.6) so that a contact has
//   our 0.6, our angular damping, no sleeping (ours does not sleep in these
//   rows either), continuous collision for the pour;
// - matched: the fair set-up with substeps doubled until its overlap matches
//   ours (BM_BulletMatched).
// Each Bullet world races ours in a pair of its own, stepped interleaved with
// a world of ours, the same number of steps, timed the same way: the median
// step and the worst step. A Bullet world is never stepped right after
// another: the default world comes apart in the pile (balls leak) and its
// memory traffic would slow whatever runs next.
//
// This file builds twice: `bench_physics` races Debian's Bullet library (-O2,
// scalar), `bench_physics_simd` (MD_BULLET_SIMD_BUILD) races Bullet built from
// Debian's source at -O3 with its SSE paths on (tools/bench/build-bullet), and
// names its figures `bullet_fair_simd_*` and `vs_bullet_fair_simd`.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/scenes.h"
#include "engine/physics/simd.h"

using namespace md::physics;
using namespace md::physics::scenes;

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double TimeMs(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Step times of one engine in one row.
struct Times {
  std::vector<double> ms;
  double Median() const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0.0 : s[s.size() / 2];
  }
  double Worst() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
};

// Steps every world `steps` times, timing each step alone, one world after
// the other: whatever the machine does meanwhile falls on all of them alike.
template <class... W>
void StepInterleaved(int steps, std::array<Times, sizeof...(W)>& t, W&... worlds) {
  for (int i = 0; i < steps; ++i) {
    size_t k = 0;
    (t[k++].ms.push_back(TimeMs([&] { worlds.Step(); })), ...);
  }
}

// StepInterleaved once per benchmark iteration.
template <class... W>
std::array<Times, sizeof...(W)> TimeInterleaved(benchmark::State& state, int steps, W&... worlds) {
  std::array<Times, sizeof...(W)> t;
  for (auto _ : state) StepInterleaved(steps, t, worlds...);
  return t;
}

// Steps every world `steps` times, side by side.
template <class... W>
void SettleTogether(int steps, W&... worlds) {
  for (int i = 0; i < steps; ++i) (worlds.Step(), ...);
}

enum class Setup { Default, Fair };

// The same scene in a bare Bullet world.
class BulletScene {
 public:
  BulletScene(const Scene& s, Setup setup, int substeps = 1)
      : scene_(s), substeps_(substeps), sphere_(kBallRadius) {
    world_ =
        std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    world_->setGravity(btVector3(0, kGravity, 0));
    const bool fair = setup == Setup::Fair;
    if (fair) world_->getSolverInfo().m_splitImpulse = false;
    // Bullet multiplies the two bodies' frictions; ours takes their geometric
    // mean. sqrt(0.6) on both sides gives a contact our 0.6.
    const float friction = std::sqrt(0.6f);
    for (const Wall& w : s.walls) {
      auto shape = std::make_unique<btBoxShape>(
          btVector3(w.halfExtents.x, w.halfExtents.y, w.halfExtents.z));
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(w.center.x, w.center.y, w.center.z));
      btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
      info.m_startWorldTransform = t;
      if (fair) info.m_friction = friction;
      auto body = std::make_unique<btRigidBody>(info);
      world_->addRigidBody(body.get());
      shapes_.push_back(std::move(shape));
      statics_.push_back(std::move(body));
    }
    btVector3 inertia;
    sphere_.calculateLocalInertia(1.0f, inertia);
    for (const glm::vec3& p : s.balls) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z));
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere_, inertia);
      info.m_startWorldTransform = t;
      if (fair) {
        info.m_friction = friction;
        info.m_angularDamping = BodyDef().angularDamping;
      }
      auto body = std::make_unique<btRigidBody>(info);
      if (s.freezeZ) body->setLinearFactor(btVector3(1, 1, 0));
      if (fair) {
        body->setActivationState(DISABLE_DEACTIVATION);
        if (s.pourBatch > 0) {
          body->setCcdMotionThreshold(0.5f * kBallRadius);
          body->setCcdSweptSphereRadius(0.9f * kBallRadius);
        }
      }
      if (s.pourBatch == 0) world_->addRigidBody(body.get());
      balls_.push_back(std::move(body));
    }
    if (s.pourBatch == 0) spawned_ = balls_.size();
  }

  ~BulletScene() {
    for (size_t i = 0; i < spawned_; ++i) world_->removeRigidBody(balls_[i].get());
    for (auto& b : statics_) world_->removeRigidBody(b.get());
  }

  // One step, with the pour's spawning before it and pose read-back after.
  void Step() {
    if (scene_.pourBatch > 0 && steps_ % scene_.pourEvery == 0) {
      for (int k = 0; k < scene_.pourBatch && spawned_ < balls_.size(); ++k, ++spawned_) {
        balls_[spawned_]->setLinearVelocity(btVector3(0, scene_.pourSpeed, 0));
        world_->addRigidBody(balls_[spawned_].get());
      }
    }
    world_->stepSimulation(kStep, substeps_, kStep / float(substeps_));
    ++steps_;
    poses_.resize(spawned_);
    for (size_t i = 0; i < spawned_; ++i) poses_[i] = balls_[i]->getWorldTransform();
  }

  std::vector<glm::vec3> Positions() const {
    std::vector<glm::vec3> out;
    for (size_t i = 0; i < spawned_; ++i) {
      const btVector3& p = balls_[i]->getWorldTransform().getOrigin();
      out.push_back({p.x(), p.y(), p.z()});
    }
    return out;
  }

  double KineticEnergyPerBall() const {
    double e = 0.0;
    const float inertia = 0.4f * kBallRadius * kBallRadius;
    for (size_t i = 0; i < spawned_; ++i) {
      e += 0.5 * balls_[i]->getLinearVelocity().length2() +
           0.5 * inertia * balls_[i]->getAngularVelocity().length2();
    }
    return spawned_ ? e / double(spawned_) : 0.0;
  }

  int Asleep() const {
    int n = 0;
    for (size_t i = 0; i < spawned_; ++i) n += balls_[i]->isActive() ? 0 : 1;
    return n;
  }

 private:
  Scene scene_;
  int substeps_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  btSphereShape sphere_;
  std::vector<std::unique_ptr<btBoxShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> statics_;
  std::vector<std::unique_ptr<btRigidBody>> balls_;
  std::vector<btTransform> poses_;
  size_t spawned_ = 0;
  int steps_ = 0;
};

#ifdef MD_BULLET_SIMD_BUILD
const std::string kFair = "bullet_fair_simd_";
const std::string kVsFair = "vs_bullet_fair_simd";
#else
const std::string kFair = "bullet_fair_";
const std::string kVsFair = "vs_bullet_fair";
#endif

constexpr int kSettleSteps = 500;
constexpr int kTimedSteps = 100;

// Our world as the comparison rows run it: awake unless asked.
WorldDef OurDef(bool sleeping = false) {
  WorldDef d;
  d.sleeping = sleeping;
  return d;
}

template <class S>
void Quality(benchmark::State& state, const std::string& pre, const Scene& scene, const S& s) {
  std::vector<glm::vec3> p = s.Positions();
  state.counters[pre + "ke_per_ball"] = s.KineticEnergyPerBall();
  state.counters[pre + "worst_overlap"] = WorstOverlap(scene, p);
  state.counters[pre + "leaked"] = Leaked(scene, p);
}

void Timing(benchmark::State& state, const std::string& pre, const Times& t) {
  state.counters[pre + "ms_per_step"] = t.Median();
  state.counters[pre + "worst_ms"] = t.Worst();
}

// Settles ours beside each Bullet set-up, then times single steps of the
// pair, interleaved; each set-up has its own pair.
void SettledStep(benchmark::State& state, const Scene& scene) {
  OurScene ours(scene, OurDef());
  BulletScene fair(scene, Setup::Fair);
  SettleTogether(kSettleSteps, ours, fair);
  std::array<Times, 2> of;
#ifndef MD_BULLET_SIMD_BUILD
  OurScene ours2(scene, OurDef());
  BulletScene dflt(scene, Setup::Default);
  SettleTogether(kSettleSteps, ours2, dflt);
  std::array<Times, 2> od;
#endif
  for (auto _ : state) {
    StepInterleaved(kTimedSteps, of, ours, fair);
#ifndef MD_BULLET_SIMD_BUILD
    StepInterleaved(kTimedSteps, od, ours2, dflt);
#endif
  }
  const Times& o = of[0];
  Timing(state, "", o);
  Timing(state, kFair, of[1]);
  state.counters[kVsFair] = o.Median() / of[1].Median();
  Quality(state, "", scene, ours);
  Quality(state, kFair, scene, fair);
#ifndef MD_BULLET_SIMD_BUILD
  Timing(state, "bullet_default_", od[1]);
  state.counters["vs_bullet_default"] = od[0].Median() / od[1].Median();
  Quality(state, "bullet_default_", scene, dflt);
#endif
  state.counters["contacts"] =
      ours.world.Stats().sphereContacts + ours.world.Stats().surfaceContacts;
}

void BM_PileStep(benchmark::State& state) {
  SettledStep(state, Pile(int(state.range(0))));
}
void BM_ColumnStep(benchmark::State& state) {
  SettledStep(state, Column(int(state.range(0))));
}

// Bullet (fair set-up) with its substeps doubled until its worst overlap is
// no more than ours (or 0.005, whichever is larger) and nothing leaked; up to
// 32 substeps. Then both are timed as in the rows above.
void BM_BulletMatched(benchmark::State& state) {
  const int n = int(state.range(1));
  const Scene scene = state.range(0) == 0 ? Pile(n) : Column(n);
  {
    OurScene ours(scene, OurDef());
    for (int i = 0; i < kSettleSteps; ++i) ours.Step();
    const float target = std::max(WorstOverlap(scene, ours.Positions()), 0.005f);
    int substeps = 1;
    std::unique_ptr<BulletScene> bullet;
    for (;; substeps *= 2) {
      bullet = std::make_unique<BulletScene>(scene, Setup::Fair, substeps);
      for (int i = 0; i < kSettleSteps; ++i) bullet->Step();
      std::vector<glm::vec3> p = bullet->Positions();
      if ((WorstOverlap(scene, p) <= target && Leaked(scene, p) == 0) || substeps == 32) break;
    }
    const auto [o, b] = TimeInterleaved(state, kTimedSteps / 2, ours, *bullet);
    Timing(state, "", o);
    Timing(state, "bullet_matched_", b);
    state.counters["bullet_substeps"] = substeps;
    state.counters["overlap_target"] = target;
    state.counters["vs_bullet_matched"] = o.Median() / b.Median();
    Quality(state, "", scene, ours);
    Quality(state, "bullet_matched_", scene, *bullet);
  }
}

// Pours the balls in and lets them settle, three times; each step keeps its
// fastest of the three times, for both engines alike, so a scheduler hiccup
// on this shared machine is not a step's cost. Ours races each Bullet set-up
// in a pair of its own. `raw_worst_ms` is our worst step as it came.
struct PourRace {
  std::vector<double> ours, peer;
  double rawWorst = 0.0;
  std::unique_ptr<OurScene> o;
  std::unique_ptr<BulletScene> b;
};

PourRace RacePour(const Scene& scene, Setup setup) {
  const int steps = (int(scene.balls.size()) / scene.pourBatch + 1) * scene.pourEvery + 200;
  constexpr int kRuns = 3;
  PourRace r;
  r.ours.assign(size_t(steps), 1e30);
  r.peer.assign(size_t(steps), 1e30);
  for (int run = 0; run < kRuns; ++run) {
    r.o = std::make_unique<OurScene>(scene, OurDef());
    r.b = std::make_unique<BulletScene>(scene, setup);
    for (size_t i = 0; i < size_t(steps); ++i) {
      const double ms = TimeMs([&] { r.o->Step(); });
      r.rawWorst = std::max(r.rawWorst, ms);
      r.ours[i] = std::min(r.ours[i], ms);
      r.peer[i] = std::min(r.peer[i], TimeMs([&] { r.b->Step(); }));
    }
  }
  return r;
}

void BM_PourStep(benchmark::State& state) {
  const Scene scene = Pour(int(state.range(0)));
  for (auto _ : state) {
    PourRace fair = RacePour(scene, Setup::Fair);
    Times to{fair.ours}, tf{fair.peer};
    Timing(state, "", to);
    Timing(state, kFair, tf);
    state.counters["raw_worst_ms"] = fair.rawWorst;
    state.counters[kVsFair] = to.Worst() / tf.Worst();
    Quality(state, "", scene, *fair.o);
    Quality(state, kFair, scene, *fair.b);
#ifndef MD_BULLET_SIMD_BUILD
    PourRace dflt = RacePour(scene, Setup::Default);
    Timing(state, "bullet_default_", Times{dflt.peer});
    state.counters["vs_bullet_default"] = Times{dflt.ours}.Worst() / Times{dflt.peer}.Worst();
    Quality(state, "bullet_default_", scene, *dflt.b);
#endif
  }
}

// Our pour alone, as BM_PourStep times it (each step its fastest of three
// runs), without a Bullet world beside it: a quick row for work on our step.
void BM_PourOurs(benchmark::State& state) {
  const Scene scene = Pour(int(state.range(0)));
  const int steps = (int(scene.balls.size()) / scene.pourBatch + 1) * scene.pourEvery + 200;
  for (auto _ : state) {
    std::vector<double> best(size_t(steps), 1e30);
    std::unique_ptr<OurScene> o;
    for (int run = 0; run < 3; ++run) {
      o = std::make_unique<OurScene>(scene, OurDef());
      for (size_t i = 0; i < size_t(steps); ++i)
        best[i] = std::min(best[i], TimeMs([&] { o->Step(); }));
    }
    Timing(state, "", Times{best});
    state.counters["worst_step"] =
        double(std::max_element(best.begin(), best.end()) - best.begin());
    Quality(state, "", scene, *o);
  }
}

// The settled pile with the solver at 4 lanes and at the widest the
// processor has (`lanes`: 16 with AVX-512, 8 with AVX2), stepped interleaved.
// `same_positions` is 1 when both end bit-identical; `vs_four_lanes` is the
// widest / 4 (medians).
void BM_PileStepLanes(benchmark::State& state) {
  const Scene scene = Pile(int(state.range(0)));
  WorldDef narrowDef = OurDef(), wideDef = OurDef();
  narrowDef.lanes = 4;
  OurScene narrow(scene, narrowDef), wide(scene, wideDef);
  SettleTogether(kSettleSteps, narrow, wide);
  const auto [n, w] = TimeInterleaved(state, kTimedSteps, narrow, wide);
  Timing(state, "four_lanes_", n);
  Timing(state, "", w);
  state.counters["lanes"] = LanesAvailable();
  state.counters["vs_four_lanes"] = w.Median() / n.Median();
  state.counters["same_positions"] = PositionHash(narrow) == PositionHash(wide) ? 1 : 0;
}

// A full cup left alone: ours with sleeping on, Bullet as it comes (its bodies
// sleep too). `asleep` counts the balls that sleep.
void BM_SleepingPile(benchmark::State& state) {
  const Scene scene = Pile(int(state.range(0)));
  OurScene ours(scene, OurDef(true));
  BulletScene dflt(scene, Setup::Default);
  SettleTogether(2 * kSettleSteps, ours, dflt);
  const auto [o, d] = TimeInterleaved(state, kTimedSteps, ours, dflt);
  {
    Timing(state, "", o);
    Timing(state, "bullet_default_", d);
    state.counters["asleep"] = ours.world.Stats().sleepingBodies;
    state.counters["bullet_default_asleep"] = dflt.Asleep();
    state.counters["trigger_events"] = double(ours.world.TriggerEvents().size());
    Quality(state, "", scene, ours);
  }
}

// The machine as the bench saw it.
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace

BENCHMARK(BM_PileStep)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnStep)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PourStep)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PourOurs)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileStepLanes)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepingPile)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletMatched)->Args({0, 2000})->Args({1, 2000})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", CpuModel());
  const int lanes = md::physics::LanesAvailable();
  benchmark::AddCustomContext("solver_simd", lanes == 16  ? "avx-512 16-wide (chosen at run time)"
                                             : lanes == 8 ? "avx2 8-wide (chosen at run time)"
                                                          : md::physics::simd::PathName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
