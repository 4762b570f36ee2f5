// Stages end after stage on the game scene, the buttons tapped as a player
// taps them: every clear raises the level by one, a failure retries the same
// level, one report line per ended stage with the sounds of the stage and its
// end screens, and what is saved on disk agrees with the report when --stages
// stops the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ui/graphic.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/hud/ranking_manager.h"
#include "game/hud/store_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/pref_keys.h"
#include "support/game_scene.h"

namespace md {
namespace {

namespace fs = std::filesystem;

class StageLoopTest : public test::GameSceneTest {};

TEST_F(StageLoopTest, ClearsFailuresReportAndSavedStateAgree) {
  const auto report = dir / "report.jsonl";
  PlayOptions::Current().reportPath = report.string();
  PlayOptions::Current().stages = 4;
  Load(0);
  // clear, fail, clear, clear
  const struct {
    bool clear;
    int balls;
  } stages[] = {{true, 132}, {false, 20}, {true, 60}, {true, 420}};
  int expectLevel = 0;
  for (const auto& s : stages) {
    SCOPED_TRACE(expectLevel);
    ASSERT_EQ(level(), expectLevel);
    if (s.clear) {
      // The first stage runs with 300 balls in play, away from the course so
      // they meet nothing on their way; the reset takes them back.
      if (expectLevel == 0) {
        for (int i = 0; i < 300; ++i) {
          Object* ball = BallPoolingManager::instance->GetBall()->gameObject();
          ball->transform().SetPosition(
              glm::vec3(1000.f + float(i % 20) * 2.f, float(i / 20) * 2.f, 0.f));
          ball->SetActive(true);
        }
        Frame();
      }
      Clear(s.balls);
      ASSERT_TRUE(UntilNextShown());
      Tap(hud().nextBtn);
      ASSERT_TRUE(FramesUntil([&] { return level() == expectLevel + 1; }, 60 * 4));
      ++expectLevel;
    } else {
      Fill(s.balls);
      hud().OnRetryBtn();  // the goal cup's verdict: fewer than 50
      RunFor(1.1);
      Tap(hud().retryBtn);
      EXPECT_EQ(level(), expectLevel);
    }
  }
  Frame();
  EXPECT_TRUE(engine.quitRequested())
      << "--stages 4 stops once the fourth stage has run its course";

  std::ifstream in(report);
  std::vector<nlohmann::json> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 4u);
  const char* results[] = {"clear", "fail", "clear", "clear"};
  const int levels[] = {0, 1, 1, 2};
  const int scores[] = {132, 20, 60, 420};
  const int coins[] = {1, 0, 1, 4};
  int coinSum = 0, total = 0, best = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i]["stage"], i + 1);
    EXPECT_EQ(lines[i]["level"], levels[i]);
    EXPECT_EQ(lines[i]["result"], results[i]);
    EXPECT_EQ(lines[i]["score"], scores[i]);
    EXPECT_EQ(lines[i]["coins"], coins[i]);
    const std::string hash = lines[i]["hash"].get<std::string>();
    EXPECT_EQ(hash.size(), 16u) << hash;
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    if (i > 0 && results[i] == std::string("fail")) {
      EXPECT_EQ(lines[i]["rank"], lines[i - 1]["rank"]) << "a failure keeps the rank";
    }
    // The stage's sounds, its end screens included: a clear's ranking chime
    // and its coins landing, the next button's tap; a failure has none of them.
    const nlohmann::json& sounds = lines[i]["sounds"];
    const bool clear = results[i] == std::string("clear");
    EXPECT_EQ(sounds["RankChime"], clear ? 1 : 0);
    EXPECT_EQ(sounds["CoinLand"].get<int>() > 0, coins[i] > 0);
    EXPECT_EQ(sounds["ButtonTap"], 1) << "the next or the retry button";
    if (results[i] == std::string("clear")) {
      coinSum += coins[i];
      total += scores[i];
      best = std::max(best, scores[i]);
    }
  }
  EXPECT_GE(lines[0]["peak_balls"], 300);
  EXPECT_NE(lines[0]["hash"], lines[1]["hash"]) << "300 balls in play against a handful";
  EXPECT_LE(lines[1]["peak_balls"], 8)
      << "a stage's peak counts only its own balls, not the last stage's";
  EXPECT_EQ(Stored("BallStageLevel"), 3);
  EXPECT_EQ(Stored("CoinCount"), coinSum);
  EXPECT_EQ(Stored("BallTotalScore"), total);
  EXPECT_EQ(Stored("BallBestScore"), best);
  EXPECT_EQ(Stored("BallPlayerRank"), lines[3]["rank"].get<int>());
  // 16433 - (3 + 132/3) - (3 + 60/3) - (3 + 420/3)
  EXPECT_EQ(lines[3]["rank"], 16433 - 47 - 23 - 143);
}

// A clear is on disk at once: the level to play next, the scores, and at
// level 3 the skin it gives. A game killed on the clear screen (the store
// read again from the disk, the scene loaded again) starts at the next stage;
// one that goes on with the next button reaches the same level, raised once.
TEST_F(StageLoopTest, AClearIsOnDiskAtOnceAndRaisesTheLevelOnce) {
  const struct {
    int level;
    bool next;  // the next button is tapped before the kill
  } cases[] = {{0, false}, {2, false}, {2, true}, {6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.next ? " then next" : " killed on the clear"));
    prefs.DeleteAll();
    ASSERT_TRUE(prefs.Save());
    Load(c.level);
    Clear(120);
    Frame();
    EXPECT_EQ(Stored("BallStageLevel"), c.level + 1) << "saved at the clear";
    EXPECT_EQ(Stored("BallBestScore"), 120);
    EXPECT_EQ(Stored("BallTotalScore"), 120);
    EXPECT_EQ(Stored("Skin1"), c.level + 1 == 3 ? 1 : -1);
    EXPECT_EQ(level(), c.level) << "the clear screen still shows the stage cleared";
    if (c.next) {
      ASSERT_TRUE(UntilNextShown());
      Tap(hud().nextBtn);
      ASSERT_TRUE(FramesUntil([&] { return level() != c.level; }, 60 * 4));
      Frames(30);
      EXPECT_EQ(level(), c.level + 1);
      EXPECT_EQ(Stored("BallStageLevel"), c.level + 1);
    }
    // The kill: what is on disk is all the next start has.
    ClearScene();
    ASSERT_TRUE(prefs.Open(dir, keys::kStoredKeys));
    LoadAsStored();
    EXPECT_EQ(level(), c.level + 1) << "the next stage, exactly once";
    EXPECT_EQ(StoreManager::instance->onSkin[1], c.level + 1 == 3);
    EXPECT_EQ(Stored("BallTotalScore"), 120) << "the scores were not counted twice";
  }
}

// What the game reads of a damaged save: a value of the wrong kind or range
// reads as its default with a warning naming its key, the other keys play
// on, and the original stays beside as prefs.json.corrupt-1.
TEST_F(StageLoopTest, ADamagedSaveKeepsTheRestAndTheOriginal) {
  const struct {
    std::string text;
    int level, coins, skin;
    std::string warns;
  } cases[] = {
      {R"({"BallStageLevel": "5", "CoinCount": 40, "Skin1": 1, "SkinNumber": 1})", 0, 40, 1,
       R"("BallStageLevel" holds "5", a text where a 32-bit integer belongs)"},
      {R"({"BallStageLevel": 30, "BallStageLevel": "x", "CoinCount": 40})", 0, 40, 0,
       R"("BallStageLevel" is written 2 times, with values of different kinds)"},
      {R"({"BallStageLevel": 4, "CoinCount": -5, "Skin1": 1, "SkinNumber": 1})", 4, 0, 1,
       R"("CoinCount" holds -5, below its least value 0)"},
      {R"({"BallStageLevel": 4, "CoinCount": 40, "Skin1": 1, "SkinNumber": "1"})", 4, 40, 0,
       R"("SkinNumber" holds "1", a text where a 32-bit integer belongs)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearScene();
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("prefs.json", 0) == 0) fs::remove(e.path());
    std::ofstream(dir / "prefs.json") << c.text;
    test::LogCapture log;
    ASSERT_TRUE(prefs.Open(dir, keys::kStoredKeys));
    LoadAsStored();
    EXPECT_TRUE(log.contains("preferences: " + c.warns));
    EXPECT_EQ(level(), c.level);
    EXPECT_EQ(hud().GetCoinCnt(), c.coins);
    EXPECT_EQ(hud().coinCountText->text, std::to_string(c.coins));
    EXPECT_EQ(prefs.GetInt("SkinNumber"), c.skin);
    std::ifstream kept(dir / "prefs.json.corrupt-1");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text);
  }
}

}  // namespace
}  // namespace md
