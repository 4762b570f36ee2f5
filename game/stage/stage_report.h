#pragma once
// One JSON line per ended stage for --report, and the --stages stop: the HUD
// tells it when a stage is cleared or failed (after the ranking has taken the
// score, so the line carries the rank after the stage); it samples the live
// balls every frame for the stage's peak. The stop comes when the stage after
// the last counted one begins, so the saved state includes the whole stage end.
#include <cstdio>
#include <string>

#include "engine/core/engine.h"

namespace md {

class StageReport final : public EngineModule {
 public:
  static StageReport& Get();

  // A stage began (layout of a new or the same stage); quits when --stages
  // stages have ended.
  void StageStarted();
  // The stage ended: "clear" or "fail". A second end of one stage is ignored.
  void StageEnded(const char* result, int score, int coins);
  int stagesEnded() const { return ended_; }
  int stagesStarted() const { return started_; }

  void EndFrame() override;

 private:
  void Open();
  void Restart(Engine* e);
  FILE* out_ = nullptr;
  Engine* engine_ = nullptr;
  int64_t lastFrame_ = 0;
  bool opened_ = false;
  bool inStage_ = false;
  int ended_ = 0;
  int started_ = 0;
  int peak_ = 0;
  double startGame_ = 0;
  double startWallMs_ = 0;
};

}  // namespace md
