// The settings switches without the HUD: the states the stored keys give at
// start (inverted keys for sound, vibration and music), and how one switch
// shows a change.
#include "game/hud/settings_switches.h"

#include <gtest/gtest.h>

#include "engine/prefs/prefs.h"
#include "game/stage/pref_keys.h"

namespace md::settings_switches {
namespace {

class SettingsSwitchesTest : public ::testing::Test {
 protected:
  PreferenceStore prefs;
  void SetUp() override { PreferenceStore::SetCurrent(&prefs); }
  void TearDown() override { PreferenceStore::SetCurrent(nullptr); }
};

TEST_F(SettingsSwitchesTest, TheStoredKeysSetEachSwitch) {
  const States fresh = Stored();
  EXPECT_TRUE(fresh.sound);
  EXPECT_TRUE(fresh.vibration);
  EXPECT_TRUE(fresh.music);
  EXPECT_FALSE(fresh.reduceMotion);
  EXPECT_FALSE(fresh.shapes);

  struct Case {
    int stored;
    bool sound, reduceMotion, shapes;  // vibration and music read like sound
  };
  const Case cases[] = {
      {0, true, false, false},
      {1, false, true, true},
      {2, false, false, true},
      {-1, false, false, false},
  };
  for (const Case& c : cases) {
    for (const char* key : {keys::kIsOnAudio, keys::kIsOnHaptic, keys::kIsOnMusic,
                            keys::kReduceMotion, keys::kShapes})
      PlayerPrefs::SetInt(key, c.stored);
    const States s = Stored();
    EXPECT_EQ(s.sound, c.sound) << c.stored;
    EXPECT_EQ(s.vibration, c.sound) << c.stored;
    EXPECT_EQ(s.music, c.sound) << c.stored;
    EXPECT_EQ(s.reduceMotion, c.reduceMotion) << c.stored;
    EXPECT_EQ(s.shapes, c.shapes) << c.stored;
  }
}

TEST_F(SettingsSwitchesTest, EachKeyTurnsOnlyItsOwnSwitch) {
  PlayerPrefs::SetInt(keys::kIsOnHaptic, 1);
  const States s = Stored();
  EXPECT_FALSE(s.vibration);
  EXPECT_TRUE(s.sound);
  EXPECT_TRUE(s.music);
}

}  // namespace
}  // namespace md::settings_switches
