#pragma once
// One JSON line per ended stage for --report, and the --stages stop: the HUD
// tells it when a stage is cleared or failed (after the ranking has taken the
// score, so the line carries the rank after the stage); it samples the live
// balls every frame for the stage's peak. The stop comes when the stage after
// the last counted one begins, so the saved state includes the whole stage end.
//
// The line is taken when the stage ends and written when its end screens are
// over (the next stage begins, or the run ends): its "sounds", every sound
// of the clip library with its plays from the stage's start on, then include
// the clear screen's.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
  // Writes the line of an ended stage that is still waiting for its end
  // screens (the run is ending).
  void Flush();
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
  // The ended stage's line up to its sounds, and from its wall time on.
  std::string pendingHead_, pendingTail_;
  bool pending_ = false;
  std::vector<std::pair<std::string, int>> soundsAtStart_, soundsNow_;
};

}  // namespace md
