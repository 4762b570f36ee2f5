// Headless frames of the game scene while the bot plays, game code included:
// CPU time per frame and heap allocations per frame with 250, 1000 and 2000
// live balls, and the scene's load.
//
//   build/release/bench/bench_frame --benchmark_counters_tabular=true
//
// MD_ALLOC_TRACE=1 prints a backtrace of every allocation a measured frame
// makes.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

#include "app/bot.h"
#include "app/register_types.h"
#include "bench/alloc_counter.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/prefs.h"
#include "game/balls/ball_move.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/hud/ui_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_report.h"

namespace {

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Game {
  md::VirtualClock clock;
  md::PreferenceStore prefs;
  md::Bot bot;
  std::unique_ptr<md::Engine> engine;

  explicit Game(int level) {
    md::Random::Seed(7);
    md::PlayOptions::Current().level = level;
    md::PlayOptions::Current().bot = true;
    md::PreferenceStore::SetCurrent(&prefs);
    md::RegisterAllTypes();
    engine = std::make_unique<md::Engine>(clock);
    engine->SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    engine->AddModule(&bot);
    std::string err;
    if (!engine->LoadSceneNow("game", &err)) std::abort();
  }
  ~Game() {
    engine.reset();
    md::PreferenceStore::SetCurrent(nullptr);
  }
  void Frame() {
    clock.Advance(1.0 / 60.0);
    engine->Frame();
  }
  static int Live() {
    return md::BallPoolingManager::kPoolSize - md::BallPoolingManager::instance->pooled();
  }

  // Hands out up to `most` pool balls the way a gate releases its owed balls
  // (falling in a loose block above the box's start, the live count raised)
  // while fewer than `target` are live. They carry a gate level no gate has,
  // so they run the whole course without being copied.
  void TopUp(int target, int most) {
    md::BallPoolingManager* pool = md::BallPoolingManager::instance;
    const glm::vec3 at = md::BallMove::instance->startPos + glm::vec3(0, 6, 0);
    int placed = 0;
    for (int i = 0; i < most && Live() < target; ++i) {
      md::BallState* ball = pool->GetBall();
      if (!ball) break;
      const int k = next_++;
      ball->SetCalcLevel(99);
      ball->transform().SetPosition(at + glm::vec3(float(k % 9) - 4.f, float(k / 9 % 4), 0.f));
      if (ball->myRb) ball->myRb->SetVelocity(glm::vec3(0, -3, 0));
      ball->gameObject()->SetActive(true);
      ++placed;
    }
    if (placed && md::UIManager::instance) md::UIManager::instance->SetBallCount(placed);
  }
  int next_ = 0;
};

// One frame of play with N live balls. All but N balls are held aside, so the
// gates' copies cannot raise the count past N; the bot drops the box and
// plays, and balls released above the course keep N live as the goal and the
// cups take them in.
void BM_PlayFrame(benchmark::State& state) {
  const int n = int(state.range(0));
  Game g(int(state.range(1)));
  g.Frame();
  std::vector<md::BallState*> aside;
  while (Game::Live() < md::BallPoolingManager::kPoolSize - n)
    aside.push_back(md::BallPoolingManager::instance->GetBall());
  const int cap = md::BallPoolingManager::kPoolSize;
  for (int i = 0; i < 240; ++i) g.Frame();  // the box drops, the stage is running
  for (int i = 0; i < 480; ++i) {           // the course fills
    g.TopUp(cap, 24);
    g.Frame();
  }
  long frames = 0;
  double liveSum = 0;
  const auto before = md::bench::Allocations();
  md::bench::TraceAllocations(true);
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    g.TopUp(cap, 24);
    g.Frame();
    ++frames;
    liveSum += Game::Live() - int(aside.size());
  }
  const double cpu = CpuSeconds() - cpu0;
  md::bench::TraceAllocations(false);
  state.counters["allocs_per_frame"] = double(md::bench::Allocations() - before) / double(frames);
  state.counters["cpu_ms_per_frame"] = 1e3 * cpu / double(frames);
  state.counters["live_balls"] = liveSum / double(frames);
  state.counters["x_real_time"] = (double(frames) / 60.0) / cpu;
  for (md::BallState* b : aside) md::BallPoolingManager::instance->ReturnBall(b);
}
BENCHMARK(BM_PlayFrame)
    ->ArgNames({"balls", "level"})
    ->Args({250, 3})
    ->Args({1000, 3})
    ->Args({2000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

// A whole stage with its allocations, from a second after the scene's load
// through the play, the clear or fail with its end screen, the bot's press of
// the next or retry button and the first seconds of the stage after it. The
// counts are split at the stage's end and at the next stage's start; the frame
// of the press itself is counted with the end screen.
void BM_StageAllocations(benchmark::State& state) {
  const int level = int(state.range(0));
  std::int64_t play = 0, end = 0, next = 0;
  long frames = 0;
  bool ended = false;
  for (auto _ : state) {
    Game g(level);
    for (int i = 0; i < 60; ++i) g.Frame();
    md::StageReport& report = md::StageReport::Get();
    const int endedBefore = report.stagesEnded();
    const int startedBefore = report.stagesStarted();
    md::bench::TraceAllocations(true);
    std::int64_t mark = md::bench::Allocations();
    int phase = 0;  // 0 play, 1 end screen, 2 next stage
    int nextFrames = 0;
    for (double t = 0; t < 180 && nextFrames < 300; t += 1.0 / 60.0) {
      g.Frame();
      ++frames;
      if (phase == 0 && report.stagesEnded() > endedBefore) {
        play = md::bench::Allocations() - mark;
        mark += play;
        phase = 1;
      } else if (phase == 1 && report.stagesStarted() > startedBefore) {
        end = md::bench::Allocations() - mark;
        mark += end;
        phase = 2;
      } else if (phase == 2) {
        ++nextFrames;
      }
    }
    const std::int64_t rest = md::bench::Allocations() - mark;
    md::bench::TraceAllocations(false);
    (phase == 0 ? play : phase == 1 ? end : next) = rest;
    ended = phase > 0;
  }
  state.counters["allocs_play"] = double(play);
  state.counters["allocs_end"] = double(end);
  state.counters["allocs_next"] = double(next);
  state.counters["frames"] = double(frames);
  state.counters["ended"] = ended ? 1 : 0;
}
BENCHMARK(BM_StageAllocations)
    ->ArgName("level")
    ->DenseRange(0, 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Scene load to first frame, 2000 balls included.
void BM_SceneLoad(benchmark::State& state) {
  for (auto _ : state) {
    Game g(0);
    g.Frame();
  }
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
