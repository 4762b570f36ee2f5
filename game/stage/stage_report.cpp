#include "game/stage/stage_report.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"

namespace md {

namespace {
double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

StageReport& StageReport::Get() {
  static StageReport r;
  if (Engine* e = Engine::current()) e->AddModule(&r);
  return r;
}

void StageReport::Open() {
  opened_ = true;
  const std::string& path = Settings().reportPath;
  if (path.empty()) return;
  if (path == "-") {
    out_ = stdout;
    return;
  }
  out_ = std::fopen(path.c_str(), "a");
  if (!out_) spdlog::error("--report: cannot open '{}' for appending", path);
}

void StageReport::StageStarted() {
  inStage_ = true;
  ++started_;
  peak_ = int(ReadGauge("active_balls"));
  startGame_ = Time::time();
  startWallMs_ = WallMs();
}

void StageReport::EndFrame() {
  if (inStage_) peak_ = std::max(peak_, int(ReadGauge("active_balls")));
}

void StageReport::StageEnded(const char* result, int score, int coins) {
  if (!inStage_) return;
  inStage_ = false;
  ++ended_;
  if (!opened_) Open();
  const int level = StageManager::instance ? StageManager::instance->GetStageLevel() : 0;
  if (out_) {
    std::fprintf(out_,
                 "{\"stage\":%d,\"level\":%d,\"result\":\"%s\",\"score\":%d,\"coins\":%d,\"rank\":%d,"
                 "\"peak_balls\":%d,\"sim_seconds\":%.1f,\"wall_ms\":%.0f}\n",
                 ended_, level, result, score, coins, keys::ReadPlayerRank(), peak_, Time::time() - startGame_,
                 WallMs() - startWallMs_);
    std::fflush(out_);
  }
  const int stop = Settings().stages;
  if (stop > 0 && ended_ >= stop) Engine::current()->RequestQuit();
}

}  // namespace md
