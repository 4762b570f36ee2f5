// The view shake of the big moments: small, swelling in and fading out over
// its length in game time, a stronger one taking over, nothing left after.
#include "engine/camera/camera_shake.h"

#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

class CameraShakeTest : public test::EngineTest {
 protected:
  void SetUp() override {
    Frame();
    CameraShake::ResetCount();
  }
  // The largest offset over `seconds`, frame by frame.
  float Peak(double seconds) {
    float most = 0;
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
      Frame();
      most = std::max(most, glm::length(CameraShake::Offset()));
    }
    return most;
  }
};

TEST_F(CameraShakeTest, SwellsAndFadesWithinItsLengthAndAmplitude) {
  EXPECT_EQ(CameraShake::Offset(), glm::vec3(0));
  CameraShake::Start(0.4f, 0.3f);
  EXPECT_EQ(CameraShake::count(), 1);
  EXPECT_EQ(glm::length(CameraShake::Offset()), 0.f) << "it swells in from nothing";
  const float first = Peak(0.1), last = Peak(0.15);
  EXPECT_GT(first, 0.1f);
  EXPECT_LE(first, 0.4f + 1e-5f);
  EXPECT_LT(last, first) << "it fades";
  Frames(6);
  EXPECT_EQ(CameraShake::Offset(), glm::vec3(0));
  EXPECT_FALSE(CameraShake::running());
}

TEST_F(CameraShakeTest, AWeakerShakeDoesNotCutAStrongOneShortAndStopEndsIt) {
  CameraShake::Start(0.5f, 0.4f);
  Frames(3);
  CameraShake::Start(0.05f, 2.f);
  EXPECT_EQ(CameraShake::count(), 1) << "the weaker one is dropped";
  EXPECT_GT(Peak(0.1), 0.1f);
  CameraShake::Start(0.6f, 0.4f);
  EXPECT_EQ(CameraShake::count(), 2) << "a stronger one takes over";
  CameraShake::Stop();
  EXPECT_EQ(CameraShake::Offset(), glm::vec3(0));
}

TEST_F(CameraShakeTest, ItStandsStillWithTheGame) {
  CameraShake::Start(0.4f, 0.3f);
  Frames(4);
  Time::SetTimeScale(0);
  const glm::vec3 held = CameraShake::Offset();
  Frames(60);
  EXPECT_EQ(CameraShake::Offset(), held);
  Time::SetTimeScale(1);
  Frames(30);
  EXPECT_EQ(CameraShake::Offset(), glm::vec3(0));
}

}  // namespace
}  // namespace md
