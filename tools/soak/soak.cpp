// soak: the bot plays stage after stage headless and every stage's end is
// checked: each of the pool's balls is in exactly one place (the pool's
// queue, a transfer cup's hold, or live in the course), so pooled + live +
// held is the whole pool; no ball position is NaN or infinite; the live
// count the HUD keeps never goes below zero (checked every frame); no live
// ball is far outside the world (beyond the last catchers' reach, checked
// every second of play); every stage ends within a time limit. When the game
// does not start the next stage by itself the scene is loaded again at the
// next level.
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
#include "app/register_types.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/prefs.h"
#include "game/balls/ball_catcher.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/course/goal_check.h"
#include "game/course/next_cup.h"
#include "game/hud/ui_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_report.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kStageLimit = 240;  // seconds: a stage that never ends is a failure
constexpr double kNextWait = 8;      // seconds at an end screen before the scene is loaded again
constexpr int kLevels = 21;
// Units beyond the catchers' reach that still count as the world, and its top:
// nothing in the game throws a ball this high above the course.
constexpr float kWorldMargin = 20;
constexpr float kWorldTop = 300;

// The world a ball may be in: as wide and deep as the catchers that take every
// ball, from just under their floor up to kWorldTop. A ball outside it will
// never be caught and never arrive.
struct WorldBox {
  glm::vec3 lo{0}, hi{0};
  bool valid = false;
  bool Contains(glm::vec3 p) const {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
};

WorldBox FindWorld(md::Engine& engine) {
  WorldBox w;
  for (md::BallCatcher* c : engine.FindObjectsOfType<md::BallCatcher>(true)) {
    if (!c->isLast) continue;
    auto* box = c->gameObject()->GetComponent<md::BoxCollider>();
    if (!box) continue;
    const md::Transform& t = c->transform();
    const glm::vec3 half = 0.5f * glm::abs(t.lossyScale() * box->size);
    const glm::vec3 mid = t.position() + t.lossyScale() * box->center;
    const glm::vec3 lo = mid - half - kWorldMargin, hi = mid + half + kWorldMargin;
    if (!w.valid) {
      w.lo = lo, w.hi = hi, w.valid = true;
    } else {
      w.lo = glm::min(w.lo, lo), w.hi = glm::max(w.hi, hi);
    }
  }
  if (w.valid) w.hi.y = std::max(w.hi.y, kWorldTop);
  return w;
}

// The designs the course shows now, top slot first, for a failure's message.
std::string Layout(md::Engine& engine) {
  std::string out;
  md::Object* course = engine.Find("Course");
  for (int i = 0; course && i < course->childCount(); ++i) {
    md::Object* slot = course->child(i);
    if (!slot->activeSelf()) continue;
    for (int k = 2; k < slot->childCount(); ++k)
      if (slot->child(k)->activeSelf()) out += (out.empty() ? "" : ", ") + slot->child(k)->name;
  }
  return out;
}

// Where the goal stands, for a failure's message.
std::string GoalState(md::Engine& engine) {
  md::GoalCheck* goal = engine.FindObjectOfType<md::GoalCheck>();
  if (!goal) return "no goal";
  return std::to_string(goal->currentCnt) + " balls in the goal, " +
         (goal->isClear ? "the stage end decided" : "the stage end not decided");
}

int Level() {
  return md::StageManager::instance ? md::StageManager::instance->GetStageLevel() : -1;
}

struct Tally {
  int pooled = 0, live = 0, held = 0, lost = 0, twice = 0, badPosition = 0, outside = 0;
  glm::vec3 firstOutside{0}, firstOutsideVelocity{0};
};

Tally Count(md::Engine& engine, const WorldBox& world) {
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
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        ++t.badPosition;
      } else if (world.valid && !world.Contains(p)) {
        if (t.outside++ == 0) {
          t.firstOutside = p;
          if (b->myRb) t.firstOutsideVelocity = b->myRb->velocity();
        }
      }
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
  prefs.Open(data, md::keys::kStoredKeys);
  md::PreferenceStore::SetCurrent(&prefs);
  md::VirtualClock clock;
  int failures = 0, ended = 0, reloads = 0;
  const auto wall0 = std::chrono::steady_clock::now();
  {
    md::RegisterAllTypes();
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
    WorldBox world = FindWorld(engine);
    if (!world.valid) {
      std::fprintf(stderr, "soak: the game scene has no catcher that takes every ball\n");
      return 2;
    }
    double stageStart = clock.Now(), endedAt = -1;
    int seenEnded = md::StageReport::Get().stagesEnded();
    int seenStarted = md::StageReport::Get().stagesStarted();
    int nextLevel = level;
    long frame = 0;
    // Names the stage a failure is in, so it can be played again alone.
    auto where = [&](int stage) {
      return "stage " + std::to_string(stage) + " (level " + std::to_string(Level()) + ", seed " +
             seedText + ")";
    };
    auto showOutside = [&](int stage, const Tally& t) {
      std::fprintf(stderr,
                   "soak: %s: %d live balls far outside the world, the first at (%.0f, %.0f, %.0f) "
                   "moving at (%.0f, %.0f, %.0f)\n",
                   where(stage).c_str(), t.outside, t.firstOutside.x, t.firstOutside.y,
                   t.firstOutside.z, t.firstOutsideVelocity.x, t.firstOutsideVelocity.y,
                   t.firstOutsideVelocity.z);
    };
    while (ended < stages && failures == 0) {
      clock.Advance(kFrame);
      engine.Frame();
      ++frame;
      md::StageReport& report = md::StageReport::Get();
      if (md::UIManager::instance && md::UIManager::instance->GetBallCount() < 0) {
        std::fprintf(stderr, "soak: %s: the live count is %d (%s)\n", where(ended + 1).c_str(),
                     md::UIManager::instance->GetBallCount(), GoalState(engine).c_str());
        ++failures;
      }
      if (report.stagesStarted() != seenStarted) {
        seenStarted = report.stagesStarted();
        stageStart = clock.Now();
        endedAt = -1;
      }
      if (report.stagesEnded() != seenEnded) {
        seenEnded = report.stagesEnded();
        const Tally t = Count(engine, world);
        ++ended;
        endedAt = clock.Now();
        const int total = t.pooled + t.live + t.held;
        const bool ok = total == md::BallPoolingManager::kPoolSize && t.lost == 0 && t.twice == 0 &&
                        t.badPosition == 0 && t.outside == 0;
        std::fflush(stderr);
        std::printf("stage %d (level %d): pooled %d + live %d + held %d = %d%s%s%s%s\n", ended,
                    Level(), t.pooled, t.live, t.held, total, t.lost ? ", LOST" : "",
                    t.twice ? ", TWICE" : "", t.badPosition ? ", NaN" : "",
                    t.outside ? ", OUTSIDE" : "");
        std::fflush(stdout);
        if (!ok) {
          if (t.outside) showOutside(ended, t);
          std::fprintf(stderr, "soak: %s: %d lost, %d in two places, %d bad positions\n",
                       where(ended).c_str(), t.lost, t.twice, t.badPosition);
          ++failures;
        }
      } else if (frame % 60 == 0) {
        const Tally t = Count(engine, world);
        if (t.badPosition || t.outside) {
          if (t.outside) showOutside(ended + 1, t);
          if (t.badPosition)
            std::fprintf(stderr, "soak: %s: %d live balls with a NaN or infinite position\n",
                         where(ended + 1).c_str(), t.badPosition);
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
        world = FindWorld(engine);
        ++reloads;
        endedAt = -1;
        stageStart = clock.Now();
      }
      if (endedAt < 0 && clock.Now() - stageStart > kStageLimit) {
        const Tally t = Count(engine, world);
        std::fprintf(stderr,
                     "soak: %s did not end within %.0f s (live count %d; pooled %d, live %d, "
                     "held %d)\n",
                     where(ended + 1).c_str(), kStageLimit,
                     md::UIManager::instance ? md::UIManager::instance->GetBallCount() : -1,
                     t.pooled, t.live, t.held);
        std::fprintf(stderr, "  the course: %s; %s\n", Layout(engine).c_str(),
                     GoalState(engine).c_str());
        int shown = 0;
        for (md::BallState* b : engine.FindObjectsOfType<md::BallState>())
          if (b != md::BallPoolingManager::instance->playerBall && shown++ < 30) {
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
