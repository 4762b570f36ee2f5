/*
 * Turns a stage's score into a best score, a total and a rank, then plays the climb on the ranking
 * panel. SetScore settles and stores the numbers first; RankAction then scrolls the rows through
 * ScrollStep and hands over to OnRankLanded, which shows the gain and lets the HUD go on. These
 * steps share rankTemp, upCount and loopCnt. ResetRank, called through the stage reset event, must
 * run between two clears to bring the rows and counters back to their start.
 */
#include "game/hud/ranking_manager.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/audio_manager.h"
#include "game/hud/motion_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

RankingManager* RankingManager::instance = nullptr;

namespace {

// Rows leave the window below this height and come back ten rows higher.
constexpr float kDropOut = -588.f;
// A row sent up by the height of ten rows lands just above the topmost one. At the second step row
// 0 stands at -588 and moves to 882, while row 9 is already down at 735.
constexpr float kLoopSpan = RankingManager::kRows * RankingManager::kRowStep;  // 1470
// Home heights run from -441 for row 0 to 882 for row 9, which puts row 3 at 0.
constexpr float kHomeRow0 = -441.f;
// Only the first 100 nicknames are ever drawn.
constexpr int kNamePicks = 100;

std::string Num(int v) {
  return std::to_string(v);
}

}  // namespace

const std::vector<std::string>& RankingManager::DefaultNames() {
  static const std::vector<std::string> names = {
      "BallMaster", "DropKing",  "Lucky Star",   "PinkPanda",  "Zoe",         "MaxPower99",
      "Nova",       "CaptainJo", "Mia Rose",     "Tigerlily",  "Bubbles",     "RocketRex",
      "Kai",        "SunnyDay",  "Leo the Lion", "Pixel8",     "Marble Mike", "Skye",
      "Ollie",      "NinjaNoah", "ChloeB",       "Gummy Bear", "Ace",         "Luna",
      "TurboTom",   "Sparkle",   "Jade",         "Dino Dan",   "Coco",        "MightyMo",
      "Felix",      "StarDust",  "Ruby",         "Cosmo",      "HappyHana",   "Blaze",
      "Ivy",        "Mr Pebble", "Yuki",         "Rainbow7",   "Finn",        "Poppy",
      "Zigzag",     "Bella",     "Comet",        "Milo",       "Kiki",        "Thunder",
      "Ella Bell",  "Rio",       "Shadow",       "Daisy",      "Jumbo",       "Aria",
      "Boomer",     "Nico",      "Peaches",      "Storm",      "Lily Pad",    "Orbit",
      "Sam",        "Hazel",     "Drift",        "Rosie",      "Jet",         "Willow",
      "Echo",       "Honey",     "Atlas",        "Maple",      "Ziggy",       "Pearl",
      "Banjo",      "Cleo",      "Rusty",        "Amber",      "Gizmo",       "Sofia",
      "Bolt",       "Nala",      "Pip",          "Juno",       "Rocco",       "Mochi",
      "Flash",      "Olive",     "Taz",          "Piper",      "Dash",        "Lulu",
      "Mango",      "Remy",      "Sky Walker",   "Tofu",       "Indie",       "Chip",
      "Zara",       "Bingo",     "Otis",         "Wren",       "ball_boy",    "xoxo",
      "mini",       "jellybean", "Chloé",        "Game0n",     "Dragon 2",    "Pumpkin",
      "Sprout",     "Twinkle",
  };
  return names;
}

// Takes a copy, so changes to aiNameSet leave the shared default list as it is.
RankingManager::RankingManager() : aiNameSet(DefaultNames()) {}

void RankingManager::Awake() {
  if (!instance) instance = this;
  Need<GameEventManager>().resetStage.AddListener(this, &RankingManager::ResetRank);
  bestScore = PlayerPrefs::GetInt(keys::kBallBestScore, 0);
  totalScore = PlayerPrefs::GetInt(keys::kBallTotalScore, 0);
  playerRank = keys::ReadPlayerRank();
  // The panel: children 0 to 9 are the opponent rows (rank text, face, name),
  // child 10 the player's row.
  Object* panel = gameObject();
  if (panel->childCount() < kRows + 1) {
    spdlog::warn(
        "{}: the ranking panel needs {} opponent rows and the player's row as children, has {}",
        panel->path(), kRows, panel->childCount());
  }
  // A panel with too few children leaves the remaining entries null, which is why later code tests
  // a row, text or image before using it.
  for (int i = 0; i < kRows && i < panel->childCount(); ++i) {
    Object* row = panel->child(i);
    aiRankers[i] = row->GetComponent<RectTransform>();
    if (row->childCount() >= 3) {
      aiRankNum[i] = row->child(0)->GetComponent<Text>();
      aiFaces[i] = row->child(1)->GetComponent<Image>();
      aiNames[i] = row->child(2)->GetComponent<Text>();
    }
  }
  if (panel->childCount() > kRows) playerInfo = panel->child(kRows);
  if (faces.empty())
    spdlog::warn("{}: RankingManager has no faces; opponent rows keep their picture",
                 panel->path());
  if (int(aiNameSet.size()) < kNamePicks)
    spdlog::warn("{}: RankingManager has {} nicknames; rows draw from the first {}", panel->path(),
                 aiNameSet.size(), kNamePicks);
  if (bestScoreText) bestScoreText->text = Num(bestScore);
}

void RankingManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RankingManager::SetAiInfo(int aiNum, bool isFirst) {
  // FirstRankingSet hid this row. Once it has dropped out below and is refilled at the top it is
  // an ordinary opponent, so it has to be shown again.
  if (aiNum == 3 && !isFirst && aiRankers[3]) aiRankers[3]->gameObject()->SetActive(true);
  if (aiRankNum[aiNum]) aiRankNum[aiNum]->text = "#" + Num(rankTemp);
  // Rows are filled from the worst rank to the best. For a player at 16433 the first window runs
  // from 16436 down to 16427, leaving 16426 for the next row to enter.
  rankTemp -= 1;
  const int face = Random::Stream("hud").Int(0, 34);
  // A draw past the end of the list keeps the picture the row already has, so a short list of
  // faces does no harm to the index.
  if (aiFaces[aiNum] && face < int(faces.size()) && faces[face])
    aiFaces[aiNum]->SetSprite(faces[face]);
  const int name = Random::Stream("hud").Int(0, kNamePicks - 1);
  if (aiNames[aiNum] && name < int(aiNameSet.size())) aiNames[aiNum]->text = aiNameSet[name];
}

// A fresh window around the player: row i shows rank playerRank + 3 - i; row
// 3 would carry the player's own rank, so it hides and the player's row
// stands in its place.
void RankingManager::FirstRankingSet() {
  rankTemp = playerRank + 3;
  if (aiRankers[3]) aiRankers[3]->gameObject()->SetActive(false);
  for (int i = 0; i < kRows; ++i) SetAiInfo(i, true);
}

void RankingManager::SetScore(int newScore) {
  if (playerRank != 1) {
    // Must come before playerRank changes, since the window is built around the rank the player
    // climbs from.
    FirstRankingSet();
    if (currentScoreText) {
      // The score counts up from 0 as the clear screen comes in.
      Text* t = currentScoreText;
      t->text = "0";
      tw::To([] { return 0.f; }, [t](float v) { t->text = Num(int(std::lround(v))); },
             float(newScore), 0.9f, t->life(), t)
          .SetEase(Ease::OutCubic);
    }
    if (newScore > bestScore) {
      bestScore = newScore;
      PlayerPrefs::SetInt(keys::kBallBestScore, bestScore);
      if (bestScoreText) bestScoreText->text = Num(bestScore);
    }
    totalScore = keys::AddCapped(totalScore, newScore);
    PlayerPrefs::SetInt(keys::kBallTotalScore, totalScore);
    // Places gained grow with the score and shrink as the rank gets better.
    if (playerRank >= 10000) {
      // The tier is chosen by the rank before the climb, and the division drops fractions. At rank
      // 16433 a score of 300 adds 100 to the 3 places upCount starts with, so the player gains 103
      // and reaches 16330.
      upCount += newScore / 3;
    } else if (playerRank >= 5000) {
      upCount += newScore / 6;
    } else if (playerRank >= 3000) {
      upCount += newScore / 50;
    } else if (playerRank >= 1000) {
      upCount += newScore / 200;
    } else if (playerRank >= 500) {
      // A score under 2000 adds nothing here, and below rank 500 no branch applies, so the climb
      // is then the 3 starting places.
      upCount += newScore / 2000;
    }
    Text* rankText = playerInfo && playerInfo->childCount() > 0
                         ? playerInfo->child(0)->GetComponent<Text>()
                         : nullptr;
    // The row keeps the old rank during the scroll; OnRankLanded writes the new one.
    if (rankText) rankText->text = "#" + Num(playerRank);
    int newRank = playerRank - upCount;
    // The climb ends at rank 1, and upCount is cut to the places really gained. From rank 3 with 3
    // places newRank would be 0, so upCount becomes 2.
    if (newRank <= 1) {
      upCount = playerRank - 1;
      newRank = 1;
    }
    playerRank = newRank;
    Text* totalText = playerInfo && playerInfo->childCount() > 2
                          ? playerInfo->child(2)->GetComponent<Text>()
                          : nullptr;
    if (totalText) totalText->text = Num(totalScore);
    // Stored before any animation, so a scroll cut short does not change the result.
    PlayerPrefs::SetInt(keys::kBallPlayerRank, playerRank);
  }
  // Two routines at once would move the same rows and share the same counters.
  StopRoutine("RankAction");
  if (gameObject()->activeInHierarchy()) {
    StartRoutine("RankAction", RankAction());
  } else {
    // No panel on screen to animate: the stage end goes on at once.
    OnRankLanded(upCount);
  }
}

Routine RankingManager::RankAction() {
  co_await Seconds(0.2);
  if (playerInfo) tw::Scale(playerInfo->transform(), 1.2f, 0.2f).SetEase(Ease::Linear);
  // Keeps the real gain for the label, as upCount may be cut to the number of scroll steps below.
  const int addRank = upCount;
  // A long climb scrolls 50 steps; the rows that enter carry the numbers of
  // the real new neighbourhood.
  if (upCount >= kMaxScrollSteps) {
    // Skips the ranks that are not scrolled past. A gain of 103 from rank 16433 takes rankTemp
    // from 16426 to 16373. The first of the 50 steps refills no row, so 49 refills end at 16325,
    // five rows above the new rank 16330.
    rankTemp += kMaxScrollSteps - upCount;
    upCount = kMaxScrollSteps;
  }
  // The steps share one second: 50 steps take 0.02 s each. The test keeps a climb of 0 from
  // dividing by zero.
  const float speed = upCount > 0 ? 1.f / float(upCount) : 0.f;
  co_await Seconds(0.2);
  // Steps keep to their schedule: a step shorter than a frame shares a frame
  // with the next, so the scroll lasts 1 s whatever the frame rate.
  const double scrollStart = Time::time();
  // Reduced motion: the same steps, at once; the rows stand at their end.
  const bool still = MotionManager::ReduceMotion();
  for (int step = 0; step < upCount; ++step) {
    ScrollStep(still ? 0.f : speed);
    // Without a wait the whole loop runs through in one go.
    if (still) continue;
    const double due = scrollStart + double(step + 1) * speed;
    // Due times count from the start of the scroll, so late frames do not add up. With 50 steps at
    // 30 frames a second, the frame at 0.067 s is past the third step's due time of 0.06 s, so the
    // fourth starts in that same frame. The tiny margin keeps a rounding error from costing
    // another frame.
    if (Time::time() + 1e-9 < due) co_await Seconds(due - Time::time());
  }
  for (int i = 0; i < kRows; ++i) {
    // The last step's tween may still be short of its end when the schedule runs out; completing
    // it puts the rows on whole steps.
    if (rowTw_[i].active()) rowTw_[i].Kill(true);
  }
  if (still) {
    if (playerInfo) playerInfo->transform().SetLocalScale(glm::vec3(1));
    OnRankLanded(addRank);
  } else if (playerInfo) {
    // The landing is tied to the start of this shrink, so the new rank appears as the row springs
    // back. The callback holds its own copy of addRank because the routine ends right after
    // setting up the tween.
    tw::Scale(playerInfo->transform(), 1.f, 0.4f)
        .SetDelay(0.1f)
        .SetEase(Ease::OutElastic)
        .OnStart([this, addRank] { OnRankLanded(addRank); });
  } else {
    OnRankLanded(addRank);
  }
}

void RankingManager::ScrollStep(float speed) {
  for (int i = 0; i < kRows; ++i) {
    RectTransform* row = aiRankers[i];
    if (!row) continue;
    // A step that has not quite finished lands first, so rows stay on the grid.
    if (rowTw_[i].active()) rowTw_[i].Kill(true);
    float y = row->GetAnchoredPosition().y;
    // A row reaches -588 at the end of one step and is taken up at the start of the next. The
    // heights are whole numbers, so the comparison is exact.
    if (y <= kDropOut) {
      // Rows drop out one per step in index order, starting with row 0, so loopCnt names the same
      // row as i. This holds because ResetRank sets the home heights and loopCnt together.
      if (loopCnt > kRows - 1) loopCnt = 0;
      SetAiInfo(loopCnt, false);
      ++loopCnt;
      y += kLoopSpan;
      row->SetAnchoredPosition({row->GetAnchoredPosition().x, y});
    }
    const float x = row->GetAnchoredPosition().x, to = y - kRowStep;
    if (speed <= 0) {
      row->SetAnchoredPosition({x, to});
      continue;
    }
    // The reference is kept so that the next step can complete this tween and ResetRank can drop
    // it.
    rowTw_[i] = tw::To([row] { return row->GetAnchoredPosition().y; },
                       [row, x](float v) {
                         row->SetAnchoredPosition({x, v});
                       },
                       to, speed, row->life(), row)
                    .SetEase(Ease::Linear);
  }
}

// The places gained stand in the player's row for a while, "YOU" again after.
Routine RankingManager::AddRankShow() {
  Text* t = addRankText;
  if (!t) co_return;
  Object* o = t->gameObject();
  if (playerLabel) playerLabel->SetActive(false);
  t->SetAlpha(1);
  o->SetActive(true);
  if (!MotionManager::ReduceMotion()) {
    o->transform().SetLocalScale(glm::vec3(0.4f, 0.4f, 1));
    tw::Scale(o->transform(), glm::vec3(1), 0.35f).SetEase(Ease::OutBack);
  }
  co_await Seconds(addRankWait);
  o->SetActive(false);
  // Full size is put back because a showing with reduced motion does not set the scale itself.
  o->transform().SetLocalScale(glm::vec3(1));
  if (playerLabel) playerLabel->SetActive(true);
}

// The end of the climb: the new rank, the places gained, the sound, the
// flashes, and the HUD's bonus and next buttons.
void RankingManager::OnRankLanded(int addRank) {
  Text* rankText = playerInfo && playerInfo->childCount() > 0
                       ? playerInfo->child(0)->GetComponent<Text>()
                       : nullptr;
  if (rankText) rankText->text = "#" + Num(playerRank);
  if (addRankText) {
    addRankText->text = "+" + Num(addRank);
    // An earlier showing still in its wait would otherwise hide the new label too soon.
    StopRoutine("AddRankShow");
    StartRoutine("AddRankShow", AddRankShow());
  }
  if (AudioManager* audio = Find<AudioManager>()) audio->OnRandkingSound();
  for (Object* e : effectSet) {
    // ResetRank switches these off again, so the next landing can enable them afresh.
    if (e) e->SetActive(true);
  }
  if (UIManager* hud = Find<UIManager>()) hud->NextDelay();
}

void RankingManager::ResetRank() {
  // Both routines stop before anything is put back, or a running scroll would carry on from the
  // home heights. The stopped label routine can no longer restore the player's label, so that is
  // done here.
  StopRoutine("RankAction");
  StopRoutine("AddRankShow");
  if (addRankText) addRankText->gameObject()->SetActive(false);
  if (playerLabel) playerLabel->SetActive(true);
  // SetScore adds to upCount instead of setting it, so without this the last gain would carry over
  // into the next clear.
  upCount = 3;
  loopCnt = 0;
  for (int i = 0; i < kRows; ++i) {
    // Dropped without completing, since the row's position is set outright on the next line.
    rowTw_[i].Kill();
    if (aiRankers[i]) aiRankers[i]->SetAnchoredPosition({0, kHomeRow0 + kRowStep * float(i)});
  }
  for (Object* e : effectSet) {
    if (e) e->SetActive(false);
  }
}

MD_REGISTER(RankingManager) {
  t.Needs("GameEventManager");
  t.Field("faces", &RankingManager::faces);
  t.Field("aiNameSet", &RankingManager::aiNameSet);
  t.Field("effectSet", &RankingManager::effectSet);
  t.Field("currentScoreText", &RankingManager::currentScoreText);
  t.Field("bestScoreText", &RankingManager::bestScoreText);
  t.Field("addRankText", &RankingManager::addRankText);
  t.Field("playerLabel", &RankingManager::playerLabel);
  t.Field("addRankWait", &RankingManager::addRankWait).Range(0, 30);
  t.Op("ResetRank", &RankingManager::ResetRank);
}

}  // namespace md
