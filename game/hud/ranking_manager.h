#pragma once
// The player's rank among the computer-made opponents; the score of each cleared
// stage feeds it. The rank list and its animation come with the ranking screen.
#include "engine/core/component.h"

namespace md {

class RankingManager : public Component {
 public:
  static RankingManager* instance;
  int lastScore = 0;

  void Awake() override;
  void OnDestroy() override;
  void SetScore(int score) { lastScore = score; }
  void ResetRank() {}
};

}  // namespace md
