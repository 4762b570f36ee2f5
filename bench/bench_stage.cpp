// The bot plays each fixed stage level headless, from the scene's load to the
// stage's end (clear or fail): simulated seconds per wall second and per
// second of CPU (the machine is shared: CPU time is the steadier figure),
// game code, physics and triggers included, nothing drawn.
//
//   build/release/bench/bench_stage --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/bot.h"
#include "app/register_types.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_report.h"

namespace {

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

constexpr double kFrame = 1.0 / 60.0;
constexpr double kMostSeconds = 180;  // a stage the bot cannot end is cut here

void BM_Stage(benchmark::State& state) {
  const int level = int(state.range(0));
  double sim = 0, cpu = 0, wall = 0, peak = 0;
  bool ended = false;
  for (auto _ : state) {
    md::VirtualClock clock;
    md::PreferenceStore prefs;
    md::Bot bot;
    md::Random::Seed(11);
    md::PlayOptions::Current().level = level;
    md::PlayOptions::Current().bot = true;
    md::PreferenceStore::SetCurrent(&prefs);
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    {
      md::RegisterAllTypes();
      md::Engine engine(clock);
      engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
      engine.AddModule(&bot);
      std::string err;
      if (!engine.LoadSceneNow("game", &err)) {
        state.SkipWithError(err.c_str());
        break;
      }
      const int before = md::StageReport::Get().stagesEnded();
      double t = 0;
      while (t < kMostSeconds && md::StageReport::Get().stagesEnded() == before) {
        clock.Advance(kFrame);
        engine.Frame();
        t += kFrame;
        peak = std::max(peak, md::ReadGauge("active_balls"));
      }
      ended = md::StageReport::Get().stagesEnded() > before;
      sim = t;
    }
    cpu = CpuSeconds() - cpu0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    md::PreferenceStore::SetCurrent(nullptr);
  }
  state.counters["sim_seconds"] = sim;
  state.counters["cpu_seconds"] = cpu;
  state.counters["wall_seconds"] = wall;
  state.counters["x_real_time"] = sim / std::max(1e-9, wall);
  state.counters["x_real_time_cpu"] = sim / std::max(1e-9, cpu);
  state.counters["peak_balls"] = peak;
  state.counters["ended"] = ended ? 1 : 0;
}
BENCHMARK(BM_Stage)
    ->ArgName("level")
    ->DenseRange(0, 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
