// The stage flow: retry lock, next-stage order, layout by level, last segment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/physics_system.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render_settings.h"
#include "game/camera/cam_change.h"
#include "game/course/calc_brick.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "game/stage/stage_list_controller.h"
#include "game/stage/stage_manager.h"
#include "support/engine_fixture.h"
#include "support/stage_scene.h"

namespace md {
namespace {

namespace fs = std::filesystem;

// Records what the world looked like when resetStage was raised.
class ResetProbe : public Component {
 public:
  // One record per reset. savedLevel is -1 when the preferences file does not exist yet or holds
  // no BallStageLevel.
  struct Seen {
    int level;
    float gravityY;
    float step;
    int savedLevel;
  };
  // One entry per resetStage, so the tests read its size as the number of resets.
  std::vector<Seen> seen;
  fs::path prefsFile;
  void Start() override {
    GameEventManager::instance->resetStage.AddListener(this, &ResetProbe::OnReset);
  }
  // Reads the level from the file and not from the open store, so a level that is set but not yet
  // saved does not show up here. That is what lets a test tell whether the save came before or
  // after the reset.
  void OnReset() {
    int saved = -1;
    if (fs::exists(prefsFile)) {
      std::ifstream in(prefsFile);
      auto j = nlohmann::json::parse(in);
      saved = j.value("BallStageLevel", -1);
    }
    seen.push_back({StageManager::instance->GetStageLevel(), Physics::gravity().y,
                    Time::fixedDeltaTime(), saved});
  }
};
// The scene JSON names this type as a string, so SetUp has to register it before Load builds the
// scene.
MD_REGISTER(ResetProbe) {}

class StageFlowTest : public test::EngineTest {
 protected:
  fs::path dir;
  PreferenceStore prefs;
  ResetProbe* probe = nullptr;

  void SetUp() override {
    RegisterType_ResetProbe();
    std::string name = "md_stage_";
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Test name and process id together keep tests that run at the same time out of each other's
    // saves. Removing the directory first drops what an earlier run with the same id left behind.
    dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    prefs.Open(dir);
    PreferenceStore::SetCurrent(&prefs);
    // A fixed seed makes the drawn layouts the same in every run.
    Random::Seed(1234);
    PlayOptions::Current().level = -1;
  }
  void TearDown() override {
    // The store is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    PreferenceStore::SetCurrent(nullptr);
    fs::remove_all(dir);
  }
  // Sets the level in memory only, without a save, then loads the stage scene with the probe added
  // and runs one frame. A failed load ends only this function, not the calling test, and leaves
  // probe as it was.
  void Load(int level) {
    prefs.SetInt("BallStageLevel", level);
    auto j = test::StageSceneJson();
    j["objects"].push_back({{"name", "Probe"}, {"components", {{{"type", "ResetProbe"}}}}});
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(j, "stage.json", &err)) << err;
    probe = engine.Find("/Probe")->GetComponent<ResetProbe>();
    probe->prefsFile = prefs.file();
    Frame();
  }
  // Counts the slots switched on, which is the number of segments in the current layout.
  int ActiveSlots() {
    int n = 0;
    for (auto* s : StageManager::instance->stageList) n += s->gameObject()->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(StageFlowTest, TwoRetryPressesWithinTheLockGiveOneReset) {
  Load(1);
  Object* btn = engine.CreateObject("RetryBtn");
  auto* hub = GameEventManager::instance;
  hub->OnFailStage(btn);
  EXPECT_FALSE(btn->activeSelf()) << "the retry button hides itself";
  EXPECT_EQ(probe->seen.size(), 1u) << "the reset happens at once";
  RunFor(1.0);
  hub->OnFailStage(btn);
  EXPECT_EQ(probe->seen.size(), 1u);
  // The second press came at 1.0 s and was refused. This brings the time since the first press to
  // 2.1 s, so the third press passes only if the refused one did not start the 2 s lock again.
  RunFor(1.1);
  hub->OnFailStage(btn);
  EXPECT_EQ(probe->seen.size(), 2u) << "after the 2 s lock a press resets again";
  EXPECT_EQ(probe->seen.back().level, 1) << "a retry keeps the level";
  EXPECT_FLOAT_EQ(probe->seen.back().gravityY, -19.62f);
}

TEST_F(StageFlowTest, NextStageRaisesTheLevelResetsPhysicsRaisesResetThenSaves) {
  Load(2);
  // Step and gravity are moved off their normal values first. Otherwise the checks for 0.02 and
  // -19.62 would pass even if nothing had reset them.
  Time::SetFixedDeltaTime(0.03f);
  Physics::SetGravity(glm::vec3(0, -40, 0));
  GameEventManager::instance->OnNextStage();
  ASSERT_EQ(probe->seen.size(), 1u);
  const auto& s = probe->seen[0];
  EXPECT_EQ(s.level, 3) << "the level is raised before the reset";
  EXPECT_FLOAT_EQ(s.gravityY, -19.62f);
  EXPECT_FLOAT_EQ(s.step, 0.02f);
  EXPECT_NE(s.savedLevel, 3) << "the save comes after the reset";
  // A second store opened on the same directory sees only what is on disk. With the probe's record
  // it places the save after the reset but before OnNextStage returns.
  PreferenceStore back;
  back.Open(dir);
  EXPECT_EQ(back.GetInt("BallStageLevel"), 3);
}

TEST_F(StageFlowTest, FixedLevelsUseTheTableAndLaterLevelsDraw) {
  // Segments per level, indexed by level. Level 7 has 6 segments, so the goal lies at -105 - 40 *
  // 3 = -225; level 0 has 3 and stays at -105.
  const int table[] = {3, 3, 4, 5, 5, 3, 5, 6, 3, 4, 6, 3, 6, 4, 5, 4, 5, 6, 6, 5};
  for (int level : {0, 7, 19}) {
    Load(level);
    EXPECT_EQ(ActiveSlots(), table[level]) << "level " << level;
    const float goalY = engine.Find("/Goal")->transform().position().y;
    EXPECT_FLOAT_EQ(goalY, -105.f - 40.f * float(table[level] - 3));
    for (int i = 0; i < table[level]; ++i) {
      // Below level 20 every used slot shows design level + 2, so level 7 shows design 9.
      EXPECT_EQ(StageManager::instance->stageList[size_t(i)]->currentLevel, level + 2);
    }
  }
  Load(20);
  std::set<int> counts;
  for (int r = 0; r < 40; ++r) {
    // Raising the event directly lays the stage out again without touching the level, so all 40
    // draws are made at level 20.
    GameEventManager::instance->resetStage.Invoke();
    const int n = ActiveSlots();
    ASSERT_GE(n, 3);
    ASSERT_LE(n, 6);
    counts.insert(n);
    EXPECT_EQ(StageManager::instance->stageList[0]->currentLevel, 22)
        << "level 20 still uses design 22";
  }
  EXPECT_EQ(counts.size(), 4u) << "level 20 draws 3 to 6 segments at every layout";
}

TEST_F(StageFlowTest, AboveLevelTwentyEverySlotDrawsADesignOtherThanItsLast) {
  Load(25);
  for (int r = 0; r < 30; ++r) {
    std::vector<int> before;
    for (auto* s : StageManager::instance->stageList) before.push_back(s->currentLevel);
    GameEventManager::instance->resetStage.Invoke();
    for (size_t i = 0; i < before.size(); ++i) {
      auto* s = StageManager::instance->stageList[i];
      // Slots beyond this layout's segment count are switched off and are not held to the rule.
      if (!s->gameObject()->activeSelf()) continue;
      EXPECT_NE(s->currentLevel, before[i]);
      EXPECT_GE(s->currentLevel, 2);
      EXPECT_LE(s->currentLevel, 21);
      EXPECT_TRUE(s->gameObject()->child(s->currentLevel)->activeSelf());
      int shown = 0;
      // A design's number is also its child index. Designs start at child 2, so the first two
      // children are left out of the count.
      for (int c = 2; c < s->gameObject()->childCount(); ++c)
        shown += s->gameObject()->child(c)->activeSelf();
      EXPECT_EQ(shown, 1) << "only one design per slot is shown";
    }
  }
}

TEST_F(StageFlowTest, TheLastSegmentIsMarkedOneSecondAfterTheLayoutAndGatePairsShareValues) {
  Load(2);  // 4 segments
  auto* last = StageManager::instance->stageList[3];
  EXPECT_FALSE(last->isLast);
  RunFor(0.9);
  EXPECT_FALSE(last->isLast);
  RunFor(0.2);
  EXPECT_TRUE(last->isLast);
  // The holder's children 0 to 3 are the gates and child 4 carries the camera change. Both kinds
  // must learn that their segment is the last.
  Object* holder = last->Holder();
  EXPECT_TRUE(holder->child(4)->GetComponent<CamChange>()->isLast);
  EXPECT_TRUE(holder->child(0)->GetComponent<CalcBrick>()->isLast);
  EXPECT_FALSE(StageManager::instance->stageList[2]->isLast);
  EXPECT_EQ(holder->child(0)->GetComponent<CalcBrick>()->calcLevel, 3);
  for (int r = 0; r < 10; ++r) {
    GameEventManager::instance->resetStage.Invoke();
    Object* h = StageManager::instance->stageList[1]->Holder();
    // Gates 0 and 2 form one pair, 1 and 3 the other. Ten layouts are checked because a single one
    // could match by chance.
    const int a = h->child(0)->GetComponent<CalcBrick>()->calcValue;
    EXPECT_EQ(a, h->child(2)->GetComponent<CalcBrick>()->calcValue);
    EXPECT_EQ(h->child(1)->GetComponent<CalcBrick>()->calcValue,
              h->child(3)->GetComponent<CalcBrick>()->calcValue);
    EXPECT_GE(a, 2);
    EXPECT_LE(a, 4);
  }
  GameEventManager::instance->clearStage.Invoke();
  EXPECT_FALSE(last->isLast) << "a clear takes the mark off";
}

TEST_F(StageFlowTest, ADamagedNegativeLevelStartsAgainAtLevelZero) {
  // The stored key is corrected too, not just the level in play, and the layout is that of level 0
  // with 3 segments.
  Load(-3);
  EXPECT_EQ(StageManager::instance->GetStageLevel(), 0);
  EXPECT_EQ(ActiveSlots(), 3);
  EXPECT_EQ(prefs.GetInt("BallStageLevel"), 0);
}

TEST_F(StageFlowTest, ALevelAtTheIntegerLimitIsHeldBelowIt) {
  Load(std::numeric_limits<int>::max());
  const int level = StageManager::instance->GetStageLevel();
  EXPECT_LT(level, std::numeric_limits<int>::max()) << "the level + 1 still fits";
  EXPECT_GT(level, 20);
  GameEventManager::instance->OnNextStage();
  EXPECT_EQ(StageManager::instance->GetStageLevel(), level)
      << "the highest level stays, it does not wrap";
  EXPECT_EQ(prefs.GetInt("BallStageLevel"), level);
}

TEST_F(StageFlowTest, TheStatsShowTheStageLevel) {
  // -1 is the fallback, a value no real level has, so a missing gauge fails the check.
  Load(2);
  EXPECT_EQ(ReadGauge("level", -1), 2);
  GameEventManager::instance->OnNextStage();
  EXPECT_EQ(ReadGauge("level", -1), 3);
}

// The background colours and each stage slot read the stage level from the
// stage manager: a scene with them and the hub but no stage manager is
// refused when it loads, naming the piece and the manager, instead of
// stopping at its first frame. Beside one, the background takes its colours
// from the level.
TEST_F(StageFlowTest, TheBackgroundAndAStageSlotNeedTheStageManager) {
  const nlohmann::json hub = {{"name", "Hub"}, {"components", {{{"type", "GameEventManager"}}}}};
  const nlohmann::json stage = {{"name", "Stage"}, {"components", {{{"type", "StageManager"}}}}};
  const nlohmann::json background = {
      {"name", "Background"},
      {"components",
       {{{"type", "BGColorManager"}, {"camFogColor", {"#336699", "#336699", "#336699"}}}}}};
  const nlohmann::json slot = {{"name", "Slot"},
                               {"components", {{{"type", "StageListController"}}}}};
  // Each piece is loaded twice: without the stage manager, where the error must name its path and
  // type, then with it, where the load must succeed.
  for (const auto& [piece, where] : {std::pair{background, "/Background: BGColorManager"},
                                     std::pair{slot, "/Slot: StageListController"}}) {
    SCOPED_TRACE(where);
    std::string err;
    EXPECT_FALSE(engine.LoadSceneFromJson({{"objects", {hub, piece}}}, "needs.json", &err));
    EXPECT_NE(err.find(std::string(where) + " needs a StageManager in the scene"),
              std::string::npos)
        << err;
    prefs.SetInt("BallStageLevel", 3);
    ASSERT_TRUE(engine.LoadSceneFromJson({{"objects", {hub, stage, piece}}}, "needs.json", &err))
        << err;
    // The fog colour is static and outlives the scene, so it is kept here and put back at the end
    // of each round.
    const Color fog = RenderSettings::fogColor;
    Frame();
    if (piece == background) {
      // All three fog colours in the scene are the same, so the result does not depend on which
      // one is drawn.
      EXPECT_EQ(RenderSettings::fogColor, Color::FromBytes(0x33, 0x66, 0x99))
          << "from level 3 the background draws its colours";
    }
    RenderSettings::fogColor = fog;
  }
}

TEST_F(StageFlowTest, FirstLaunchMarksClearZeroOnce) {
  Load(0);
  EXPECT_EQ(prefs.GetInt("ClearZero"), 111);
  // The check above reads the store in memory; this one reads the disk through a fresh store.
  PreferenceStore back;
  back.Open(dir);
  EXPECT_EQ(back.GetInt("ClearZero"), 111) << "saved at once";
}

}  // namespace
}  // namespace md
