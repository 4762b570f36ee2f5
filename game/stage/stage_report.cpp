#include "game/stage/stage_report.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/manager.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "game/stage/stage_manager.h"

namespace md {

namespace {
double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

StageReport& StageReport::Get() {
  static StageReport r;
  if (Engine* e = Engine::current()) {
    // A new engine (a new run, or the next test) counts its stages from one.
    if (e != r.engine_ || e->frameCount() < r.lastFrame_) r.Restart(e);
    e->AddModule(&r);
  }
  return r;
}

void StageReport::Restart(Engine* e) {
  Flush();
  if (out_ && out_ != stdout) std::fclose(out_);
  out_ = nullptr;
  opened_ = false;
  inStage_ = false;
  pending_ = false;
  soundsAtStart_.clear();
  ended_ = 0;
  started_ = 0;
  peak_ = 0;
  engine_ = e;
  lastFrame_ = e ? e->frameCount() : 0;
}

void StageReport::Open() {
  opened_ = true;
  const std::string& path = PlayOptions::Current().reportPath;
  if (path.empty()) return;
  if (path == "-") {
    out_ = stdout;
    return;
  }
  out_ = std::fopen(path.c_str(), "a");
  if (!out_) spdlog::error("--report: cannot open '{}' for appending", path);
}

void StageReport::StageStarted() {
  // --stages stops once the last counted stage has run its course: after a
  // clear, the payout and the move to the next level (saved) come first.
  Flush();
  const int stop = PlayOptions::Current().stages;
  if (stop > 0 && ended_ >= stop) {
    if (Engine* e = Engine::current()) e->RequestQuit();
  }
  inStage_ = true;
  ++started_;
  // The reset that lays the stage out is still returning the last stage's
  // balls to the pool here; the first sample comes at the end of this frame.
  peak_ = 0;
  startGame_ = Time::time();
  startWallMs_ = WallMs();
  // Only a run with a report keeps the sounds' counts.
  if (!PlayOptions::Current().reportPath.empty()) Audio::PlayCounts(soundsAtStart_);
}

void StageReport::EndFrame() {
  if (engine_) lastFrame_ = engine_->frameCount();
  if (inStage_) peak_ = std::max(peak_, int(ReadGauge("active_balls")));
}

void StageReport::StageEnded(const char* result, int score, int coins) {
  if (!inStage_) return;
  inStage_ = false;
  ++ended_;
  if (!opened_) Open();
  const StageManager* stage = Find<StageManager>();
  const int level = stage ? stage->GetStageLevel() : 0;
  if (!out_) return;
  // The balls' state as the stage ends; the line itself is written once the
  // clear screen's sounds are in (at the next stage's start, or the run's end).
  const BallPoolingManager* pool = Find<BallPoolingManager>();
  const uint64_t hash = pool ? pool->StateHash() : 0;
  char head[256], tail[64];
  std::snprintf(head, sizeof head,
                "{\"stage\":%d,\"level\":%d,\"result\":\"%s\",\"score\":%d,\"coins\":%d,"
                "\"rank\":%d,\"peak_balls\":%d,\"sim_seconds\":%.1f,\"hash\":\"%016llx\",",
                ended_, level, result, score, coins, keys::ReadPlayerRank(), peak_,
                Time::time() - startGame_, static_cast<unsigned long long>(hash));
  std::snprintf(tail, sizeof tail, "\"wall_ms\":%.0f}", WallMs() - startWallMs_);
  pendingHead_ = head;
  pendingTail_ = tail;
  pending_ = true;
}

void StageReport::Flush() {
  if (!pending_) return;
  pending_ = false;
  if (!out_) return;
  std::string sounds = "\"sounds\":{";
  bool first = true;
  Audio::PlayCounts(soundsNow_);
  for (const auto& [name, plays] : soundsNow_) {
    int before = 0;
    for (const auto& [n, p] : soundsAtStart_) {
      if (n == name) before = p;
    }
    sounds +=
        (first ? "" : ",") + nlohmann::json(name).dump() + ":" + std::to_string(plays - before);
    first = false;
  }
  sounds += "},";
  std::fprintf(out_, "%s%s%s\n", pendingHead_.c_str(), sounds.c_str(), pendingTail_.c_str());
  std::fflush(out_);
}

}  // namespace md
