#pragma once
// The player's rank in a made-up world list. Each cleared stage's score adds
// to the total, may set a new best and moves the player up by a number of
// places that grows with the score and shrinks as the rank gets better. The
// clear screen shows a window of ten opponent rows around the player's row;
// the rows scroll down past the player, one row per place; then the places
// gained show in the player's row (where "YOU" stands) for a moment. With
// "Reduce motion" the rows stand at their end at once. The stage's score
// counts up from 0. The opponents are drawn on the spot (random face, random
// nickname, consecutive rank numbers) and never stored.
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class Text;
class Image;
class RectTransform;
struct Sprite;

class RankingManager : public Component {
 public:
  static RankingManager* instance;
  static constexpr int kRows = 10;
  static constexpr int kStartRank = 16433;
  static constexpr float kRowStep = 147.f;  // row height on the panel
  static constexpr int kMaxScrollSteps = 50;

  // Scene references (the rows and the player's row are found at wake).
  std::vector<Sprite*> faces;
  std::vector<std::string> aiNameSet;
  std::vector<Object*> effectSet = std::vector<Object*>(2, nullptr);
  std::array<RectTransform*, kRows> aiRankers{};
  std::array<Text*, kRows> aiRankNum{};
  std::array<Image*, kRows> aiFaces{};
  std::array<Text*, kRows> aiNames{};
  Object* playerInfo = nullptr;
  Text* currentScoreText = nullptr;
  Text* bestScoreText = nullptr;
  Text* addRankText = nullptr;
  Object* playerLabel = nullptr;  // "YOU", hidden while the places gained show
  float addRankWait = 1.6f;       // how long they show

  // Own state.
  int bestScore = 0;
  int totalScore = 0;
  int playerRank = kStartRank;
  int rankTemp = 0;  // rank number of the next opponent row filled
  int upCount = 3;   // places gained by the current clear
  int loopCnt = 0;   // the next row to refill when one drops out below

  RankingManager();
  void Awake() override;
  void OnDestroy() override;

  void SetScore(int newScore);
  int GetBestScore() const { return bestScore; }
  int GetTotalScore() const { return totalScore; }
  void ResetRank();

  // The nicknames an opponent row may get: the first 100 of the list.
  static const std::vector<std::string>& DefaultNames();

 private:
  void FirstRankingSet();
  void SetAiInfo(int aiNum, bool isFirst);
  Routine RankAction();
  void OnRankLanded(int addRank);
  // One step of the scroll: every row down by one place, the one that drops
  // out below refilled at the top; `speed` seconds of tween (0: at once).
  void ScrollStep(float speed);
  Routine AddRankShow();

  std::array<TweenRef, kRows> rowTw_;
};

}  // namespace md
