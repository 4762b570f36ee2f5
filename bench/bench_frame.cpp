// Headless frames of the game scene while the bot plays: time per frame, heap
// allocations per frame once a stage is running, and how much faster than
// real time play runs.
//
//   build/release/bench/bench_frame
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/bot.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "game/stage/play_options.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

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
};

// One frame of play; the bot drops the box and the balls run down the course.
void BM_PlayFrame(benchmark::State& state) {
  Game g(int(state.range(0)));
  for (int i = 0; i < 300; ++i) g.Frame();  // the box drops, the stage is running
  long frames = 0;
  const long before = g_allocations.load();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    g.Frame();
    ++frames;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(frames);
  state.counters["x_real_time"] = (double(frames) / 60.0) / wall;
}
BENCHMARK(BM_PlayFrame)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(600);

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
