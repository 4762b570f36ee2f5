// soak: the bot plays stage after stage headless and every stage's end is
// checked: each of the pool's balls is in exactly one place (the pool's
// queue, a transfer cup's hold, or live in the course), so pooled + live +
// held is the whole pool; no ball position is NaN or infinite; the live
// count the HUD keeps never goes below zero (checked every frame). When the
// game does not start the next stage by itself the scene is loaded again at
// the next level.
//
//   soak [--stages N] [--level L] [--seed S] [--data-dir D]
// Exit code 0 when every check passed, 1 on the first failed check.
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "app/bot.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/course/next_cup.h"
#include "game/hud/ui_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_report.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kStageLimit = 240;  // seconds: a stage that never ends is a failure
constexpr double kNextWait = 8;      // seconds at an end screen before the scene is loaded again
constexpr int kLevels = 21;

struct Tally {
  int pooled = 0, live = 0, held = 0, lost = 0, twice = 0, badPosition = 0;
};

Tally Count(md::Engine& engine) {
  Tally t;
  md::BallPoolingManager* pool = md::BallPoolingManager::instance;
  if (!pool) return t;
  std::unordered_set<const md::BallState*> queued, held;
  for (md::BallState* b : pool->myBall)
    if (!queued.insert(b).second) ++t.twice;
  for (md::NextCup* cup : engine.FindObjectsOfType<md::NextCup>(true))
    for (md::BallState* b : cup->ballTemp)
      if (!held.insert(b).second || queued.count(b)) ++t.twice;
  t.pooled = int(queued.size());
  t.held = int(held.size());
  for (md::BallState* b : engine.FindObjectsOfType<md::BallState>(true)) {
    if (b == pool->playerBall) continue;  // the template, not one of the pool's balls
    const bool active = b->gameObject()->activeInHierarchy();
    const bool inQueue = queued.count(b) > 0, inCup = held.count(b) > 0;
    if (active) {
      const glm::vec3 p = b->transform().position();
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ++t.badPosition;
    }
    if (inQueue && active) ++t.twice;
    if (!inQueue && !inCup) {
      if (active)
        ++t.live;
      else
        ++t.lost;
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"soak: the bot plays stage after stage and the ball pool is checked after each"};
  int stages = 300, level = 0;
  std::string seedText = "1", dataDir;
  cli.add_option("--stages", stages, "stages to play")->check(CLI::PositiveNumber);
  cli.add_option("--level", level, "first stage level (0-based)")->check(CLI::NonNegativeNumber);
  cli.add_option("--seed", seedText, "seed of the random source");
  cli.add_option("--data-dir", dataDir,
                 "where the preference store goes (default: a fresh temporary folder)");
  CLI11_PARSE(cli, argc, argv);

  std::uint64_t seed = 0;
  try {
    size_t used = 0;
    seed = std::stoull(seedText, &used, 0);
    if (used != seedText.size()) throw std::invalid_argument("trailing characters");
  } catch (const std::exception&) {
    std::fprintf(stderr, "soak: --seed '%s' is not a non-negative integer\n", seedText.c_str());
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path data = dataDir.empty()
                            ? fs::temp_directory_path() / ("md-soak-" + std::to_string(::getpid()))
                            : fs::path(dataDir);
  std::error_code ec;
  fs::create_directories(data, ec);

  md::RunSettings& run = md::Settings();
  md::PlayOptions& play = md::PlayOptions::Current();
  run.headless = true;
  play.bot = true;
  play.level = level;
  run.dataDir = data;
  run.assetRoot = MD_SOURCE_DIR;
  spdlog::set_level(spdlog::level::warn);
  md::Random::Seed(seed);

  md::PreferenceStore prefs;
  prefs.Open(data);
  md::PreferenceStore::SetCurrent(&prefs);
  md::VirtualClock clock;
  int failures = 0, ended = 0, reloads = 0;
  const auto wall0 = std::chrono::steady_clock::now();
  {
    md::Engine engine(clock);
    engine.SetScenesDir(fs::path(MD_SOURCE_DIR) / "scenes");
    md::RunStartupHooks();
    md::Bot bot;
    engine.AddModule(&bot);
    std::string err;
    if (!engine.LoadSceneNow("game", &err)) {
      std::fprintf(stderr, "soak: cannot load the game scene: %s\n", err.c_str());
      return 2;
    }
    double stageStart = clock.Now(), endedAt = -1;
    int seenEnded = md::StageReport::Get().stagesEnded();
    int seenStarted = md::StageReport::Get().stagesStarted();
    int nextLevel = level;
    while (ended < stages && failures == 0) {
      clock.Advance(kFrame);
      engine.Frame();
      md::StageReport& report = md::StageReport::Get();
      if (md::UIManager::instance && md::UIManager::instance->GetBallCount() < 0) {
        std::fprintf(stderr, "soak: stage %d: the live count is %d\n", ended + 1,
                     md::UIManager::instance->GetBallCount());
        ++failures;
      }
      if (report.stagesStarted() != seenStarted) {
        seenStarted = report.stagesStarted();
        stageStart = clock.Now();
        endedAt = -1;
      }
      if (report.stagesEnded() != seenEnded) {
        seenEnded = report.stagesEnded();
        ++ended;
        endedAt = clock.Now();
        const Tally t = Count(engine);
        const int total = t.pooled + t.live + t.held;
        const bool ok = total == md::BallPoolingManager::kPoolSize && t.lost == 0 && t.twice == 0 &&
                        t.badPosition == 0;
        std::fflush(stderr);
        std::printf("stage %d: pooled %d + live %d + held %d = %d%s%s%s\n", ended, t.pooled, t.live,
                    t.held, total, t.lost ? ", LOST" : "", t.twice ? ", TWICE" : "",
                    t.badPosition ? ", NaN" : "");
        std::fflush(stdout);
        if (!ok) {
          std::fprintf(stderr, "soak: stage %d: %d lost, %d in two places, %d bad positions\n",
                       ended, t.lost, t.twice, t.badPosition);
          ++failures;
        }
      }
      if (endedAt >= 0 && clock.Now() - endedAt > kNextWait) {
        // The game stays at its end screen: start the next stage from a fresh scene.
        nextLevel = (nextLevel + 1) % kLevels;
        play.level = nextLevel;
        if (!engine.LoadSceneNow("game", &err)) {
          std::fprintf(stderr, "soak: cannot load the game scene again: %s\n", err.c_str());
          return 2;
        }
        ++reloads;
        endedAt = -1;
        stageStart = clock.Now();
      }
      if (endedAt < 0 && clock.Now() - stageStart > kStageLimit) {
        const Tally t = Count(engine);
        std::fprintf(stderr,
                     "soak: stage %d did not end within %.0f s (live count %d; pooled %d, live %d, "
                     "held %d)\n",
                     ended + 1, kStageLimit,
                     md::UIManager::instance ? md::UIManager::instance->GetBallCount() : -1,
                     t.pooled, t.live, t.held);
        int shown = 0;
        for (md::BallState* b : engine.FindObjectsOfType<md::BallState>())
          if (b != md::BallPoolingManager::instance->playerBall && shown++ < 8) {
            const glm::vec3 p = b->transform().position();
            std::fprintf(stderr, "  a live ball at (%.2f, %.2f, %.2f), gate level %d\n", p.x, p.y,
                         p.z, b->GetCalcLevel());
          }
        ++failures;
      }
    }
  }
  md::PreferenceStore::SetCurrent(nullptr);
  if (dataDir.empty()) fs::remove_all(data, ec);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  std::printf("soak: %d stages (%d scene loads between them), %.0f s of play in %.1f s: %s\n",
              ended, reloads, clock.Now(), wall, failures ? "FAILED" : "clean");
  return failures ? 1 : 0;
}
