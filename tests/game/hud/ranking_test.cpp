// The ranking on the clear screen: the stored rank and scores, the gain table
// with its edges, the climb to rank 1, the scroll cut to 50 steps with the
// right neighbours at the end, and the nickname list.
#include <gtest/gtest.h>

#include <set>

#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/ranking_manager.h"
#include "support/game_scene.h"

namespace md {
namespace {

// Runs the ranking in a loaded game scene and reads it mostly as the player sees it, through the
// label texts and the rows' positions. The manager is fetched anew through its instance on each
// call, so the helpers still reach the right one after a test has torn the scene down and loaded
// it again.
class RankingTest : public test::GameSceneTest {
 protected:
  RankingManager& ranking() { return *RankingManager::instance; }
  std::string PlayerRankText() {
    return ranking().playerInfo->child(0)->GetComponent<Text>()->text;
  }
  // The rank text of the opponent row standing at `height` on the panel.
  std::string RowAt(float height) {
    for (int i = 0; i < RankingManager::kRows; ++i) {
      RectTransform* row = ranking().aiRankers[i];
      // Rows are found by where they stand, not by index, because the scroll moves them. Half a
      // unit of slack absorbs float error and is far below the 147 between neighbouring rows.
      if (std::abs(row->GetAnchoredPosition().y - height) < 0.5f)
        return ranking().aiRankNum[i]->text;
    }
    // Not a rank text, so a missing row fails the comparison with a readable value.
    return "(no row)";
  }
};

TEST_F(RankingTest, StoredRankReadsAsTheStartRankWhenMissingNotPositiveOrAboveIt) {
  const struct {
    int stored;  // -1: no key
    int rank;
  } cases[] = {{-1, 16433},    {0, 16433},     {-5, 16433},        {250, 250},
               {16433, 16433}, {16434, 16433}, {2147483647, 16433}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case needs its own scene. The rank has to be in the prefs before Load, as it is checked
    // straight after with no frame in between.
    ClearScene();
    SetUp();
    if (c.stored != -1) prefs.SetInt("BallPlayerRank", c.stored);
    Load(0);
    EXPECT_EQ(ranking().playerRank, c.rank);
  }
}

// The old rank picks the divisor and the division drops its remainder: rank 4999 with score 600
// gains 3 + 600 / 50 = 15 places and lands on 4984. Pairs such as 10000 and 9999 pin the rank
// where the divisor changes.
TEST_F(RankingTest, ClearsGainPlacesByTheTable) {
  const struct {
    int rank, score, newRank;
  } cases[] = {
      {16433, 120, 16390},  // 3 + 120 / 3
      {10000, 30, 9987},    // 3 + 30 / 3
      {9999, 60, 9986},     // 3 + 60 / 6
      {5000, 600, 4897},    // 3 + 600 / 6
      {4999, 600, 4984},    // 3 + 600 / 50
      {3000, 60, 2996},     // 3 + 60 / 50
      {2999, 450, 2994},    // 3 + 450 / 200
      {1000, 450, 995},     // 3 + 450 / 200
      {600, 1999, 597},     // 3 + 0
      {600, 2000, 596},     // 3 + 1
      {480, 5000, 477},     // below 500: 3 whatever the score
      {3, 900, 1},          // stops at the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rank " << c.rank << " score " << c.score);
    ClearScene();
    SetUp();
    prefs.SetInt("BallPlayerRank", c.rank);
    Load(0);
    Clear(c.score);
    EXPECT_EQ(PlayerRankText(), "#" + std::to_string(c.rank))
        << "the old rank shows while the rows scroll";
    // The gain label appearing marks the end of the climb; until then the player's row still reads
    // the old rank.
    ASSERT_TRUE(FramesUntil([&] { return Shown(ranking().addRankText->gameObject()); }, 60 * 3));
    EXPECT_EQ(ranking().playerRank, c.newRank);
    EXPECT_EQ(prefs.GetInt("BallPlayerRank"), c.newRank);
    EXPECT_EQ(PlayerRankText(), "#" + std::to_string(c.newRank));
    // The label gives the places really climbed: from rank 3 to 1 it reads +2, although the table
    // gives 3.
    EXPECT_EQ(ranking().addRankText->text, "+" + std::to_string(c.rank - c.newRank));
    EXPECT_TRUE(Shown(hud().rvGetBtn)) << "the end of the animation offers the bonus";
  }
}

TEST_F(RankingTest, AGainOf120Scrolls50StepsAndEndsBesideTheNewRank) {
  Load(0);
  Clear(351);  // 3 + 351 / 3 = 120 places
  const double clearedAt = Time::time();
  ASSERT_TRUE(FramesUntil([&] { return Shown(ranking().addRankText->gameObject()); }, 60 * 3));
  // 0.2 s, the pop of 0.2 s, the 1 s scroll and the 0.1 s delay of the landing.
  EXPECT_NEAR(Time::time() - clearedAt, 1.5, 3.0 / 60) << "50 steps of 1/50 s still scroll for 1 s";
  EXPECT_EQ(ranking().upCount, 50) << "the scroll is cut to 50 steps";
  EXPECT_EQ(ranking().addRankText->text, "+120");
  EXPECT_EQ(PlayerRankText(), "#16313");
  // Counting one place per step would end at 16433 - 50 = 16383, so the rows must be relabelled to
  // match the full gain of 120. Better ranks stand higher, one place per 147 units.
  EXPECT_EQ(RowAt(0), "#16313") << "the row at the player's height carries the new rank";
  EXPECT_EQ(RowAt(147), "#16312");
  EXPECT_EQ(RowAt(-147), "#16314");
  EXPECT_EQ(RowAt(294), "#16311");
}

TEST_F(RankingTest, ScoresAreKeptAndOnlyABetterScoreIsANewBest) {
  Load(0);
  Clear(120);
  ASSERT_TRUE(UntilNextShown());
  EXPECT_EQ(ranking().bestScoreText->text, "120");
  EXPECT_EQ(ranking().currentScoreText->text, "120");
  hud().OnNextBtn();
  RunFor(2.6);
  ASSERT_EQ(level(), 1);
  Clear(90);
  // Read before any further frame runs, while the count has not yet started.
  EXPECT_EQ(ranking().currentScoreText->text, "0") << "the score counts up from 0";
  RunFor(1.0);
  EXPECT_EQ(ranking().currentScoreText->text, "90");
  EXPECT_EQ(ranking().bestScoreText->text, "120");
  EXPECT_EQ(prefs.GetInt("BallTotalScore"), 210);
  EXPECT_EQ(ranking().playerInfo->child(2)->GetComponent<Text>()->text, "210");
  ASSERT_TRUE(UntilNextShown());
  hud().OnNextBtn();
  RunFor(2.6);
  EXPECT_EQ(Stored("BallBestScore"), 120);
  EXPECT_EQ(Stored("BallTotalScore"), 210);
  // The first clear gains 3 + 120 / 3 = 43 places, the second 3 + 90 / 3 = 33, since 16390 still
  // divides by 3.
  EXPECT_EQ(Stored("BallPlayerRank"), 16433 - 43 - 33);
}

// The stored total is 50 short of the largest int, so adding 120 has to stop at the limit instead
// of overflowing.
TEST_F(RankingTest, ATotalScoreAtTheTopOfItsRangeStaysThere) {
  prefs.SetInt("BallTotalScore", 2147483647 - 50);
  Load(0);
  Clear(120);
  ASSERT_TRUE(UntilNextShown());
  EXPECT_EQ(prefs.GetInt("BallTotalScore"), 2147483647);
  EXPECT_EQ(ranking().playerInfo->child(2)->GetComponent<Text>()->text, "2147483647");
}

// The total stays at 5000 rather than 5300. Waiting for the next button proves that the clear
// screen does not stall when there is no place left to climb.
TEST_F(RankingTest, AtRankOneAClearChangesNothingButStillEndsInTheButtons) {
  prefs.SetInt("BallPlayerRank", 1);
  prefs.SetInt("BallTotalScore", 5000);
  Load(0);
  Clear(300);
  ASSERT_TRUE(UntilNextShown());
  EXPECT_EQ(ranking().playerRank, 1);
  EXPECT_EQ(prefs.GetInt("BallTotalScore"), 5000);
  EXPECT_EQ(ranking().addRankText->text, "+3");
}

TEST_F(RankingTest, FlashesGrowAndFadeWhenTheClimbEndsAndRestAfterTheReset) {
  Load(0);
  Clear(90);
  ASSERT_TRUE(FramesUntil([&] { return Shown(ranking().addRankText->gameObject()); }, 60 * 3));
  Object* flash = ranking().effectSet[0];
  ASSERT_TRUE(Shown(flash));
  Image* img = flash->GetComponent<Image>();
  RunFor(0.9);
  EXPECT_NEAR(img->color.a, 0.f, 0.01f) << "faded out";
  EXPECT_NEAR(flash->transform().localScale().y, 5.f, 0.01f) << "grown to its effect scale";
  // No frame runs between the event and the checks, so the reset must hide the flash and restore
  // its alpha and scale at once.
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FALSE(Shown(flash));
  EXPECT_FLOAT_EQ(img->color.a, 1.f);
  EXPECT_EQ(flash->transform().localScale(), glm::vec3(1));
}

TEST(RankingNames, OneHundredTenDistinctNicknamesOfThreeToSixteenCharacters) {
  const auto& names = RankingManager::DefaultNames();
  ASSERT_EQ(names.size(), 110u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 110u);
  int lower = 0, nonAscii = 0, spaced = 0, digits = 0;
  for (const std::string& n : names) {
    // Length is counted in decoded characters, not bytes, so a name with a multi-byte letter is
    // not measured too long. The same difference identifies the non-ASCII names below.
    const size_t chars = DecodeUtf8(n).size();
    EXPECT_GE(chars, 3u) << n;
    EXPECT_LE(chars, 16u) << n;
    // The cast matters: a byte of a multi-byte letter can be negative as a plain char, which
    // islower and isdigit do not accept.
    lower += std::islower(static_cast<unsigned char>(n[0])) != 0;
    nonAscii += chars != n.size();
    spaced += n.find(' ') != std::string::npos;
    digits += std::any_of(n.begin(), n.end(),
                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  }
  EXPECT_EQ(lower, 4);
  EXPECT_EQ(nonAscii, 1);
  EXPECT_GT(spaced, 0);
  EXPECT_GT(digits, 0);
}

}  // namespace
}  // namespace md
