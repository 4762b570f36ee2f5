// Haptic impacts are counted per strength; only presentation mode shakes,
// and not while the shake is held back.
#include "engine/platform/haptics.h"

#include <gtest/gtest.h>

namespace md {
namespace {

TEST(HapticsTest, ImpactsAreCountedPerStrengthAndShakeOnlyWhenEnabled) {
  Haptics::ResetCounts();
  Haptics::SetShakeEnabled(false);
  Haptics::Light();
  Haptics::Medium();
  Haptics::Medium();
  Haptics::Play(Impact::Heavy);
  EXPECT_EQ(Haptics::count(Impact::Light), 1);
  EXPECT_EQ(Haptics::count(Impact::Medium), 2);
  EXPECT_EQ(Haptics::count(Impact::Heavy), 1);
  EXPECT_EQ(Haptics::total(), 4);
  EXPECT_EQ(Haptics::ShakeOffset(), glm::vec3(0)) << "headless: counted, no shake";

  Haptics::SetShakeEnabled(true);
  Haptics::Heavy();
  // The shake starts at once; its rattle may cross zero, so look a few times.
  bool moved = false;
  for (int i = 0; i < 50 && !moved; ++i) moved = Haptics::ShakeOffset() != glm::vec3(0);
  EXPECT_TRUE(moved);
  EXPECT_LE(glm::length(Haptics::ShakeOffset()), 0.2f) << "a small shake";
  // Held back (less motion asked for): still counted, the view still.
  Haptics::SetShakeHeld(true);
  Haptics::Heavy();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Haptics::ShakeOffset(), glm::vec3(0));
  Haptics::SetShakeHeld(false);
  Haptics::SetShakeEnabled(false);
  EXPECT_EQ(Haptics::count(Impact::Heavy), 3);
}

}  // namespace
}  // namespace md
