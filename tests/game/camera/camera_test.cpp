// The camera rig in the game scene: the goal camera and the stage resets.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/prefs.h"
#include "game/balls/ball_move.h"
#include "game/camera/camera_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/play_options.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class CameraTest : public test::EngineTest {
 protected:
  PreferenceStore prefs;
  void SetUp() override {
    Random::Seed(7);
    PlayOptions::Current().level = -1;
    Input::Reset();
    PreferenceStore::SetCurrent(&prefs);
    engine.SetScenesDir(std::filesystem::path(MD_SOURCE_DIR) / "scenes");
    std::string err;
    ASSERT_TRUE(engine.LoadSceneNow("game", &err)) << err;
    Frame();
  }
  void TearDown() override { PreferenceStore::SetCurrent(nullptr); }
};

TEST_F(CameraTest, ARetrySoonAfterTheGoalCameraKeepsTheNewBoxInView) {
  CameraManager& cm = *CameraManager::instance;
  cm.GoalCam();
  RunFor(1.0);
  GameEventManager::instance->resetStage.Invoke();
  Object* box = BallMove::instance->myBall.front()->gameObject();
  EXPECT_EQ(cm.GetFollowBody(), box);
  RunFor(1.5);  // past the goal camera's 2 s
  EXPECT_EQ(cm.GetFollowBody(), box) << "the last stage's parking does not reach this one";

  // Without a reset the follow pair is parked 2 s after the goal camera.
  cm.GoalCam();
  RunFor(2.1);
  EXPECT_EQ(cm.GetFollowBody(), nullptr);
}

}  // namespace
}  // namespace md
