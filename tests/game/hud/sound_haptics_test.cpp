// Sounds and vibrations: the pacing that drops calls in its gap, the two goal
// sources in turn, the goal-volume flutter, the inverted switch keys, and the
// impact strengths.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/platform/haptics.h"
#include "game/hud/audio_manager.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/sound_clips.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "support/hud_scene.h"

namespace md {
namespace {

int Plays(SoundKind k) {
  return Audio::PlayCount(SoundClips::Name(k));
}

class SoundHapticsTest : public test::HudSceneTest {
 protected:
  void SetUp() override {
    HudSceneTest::SetUp();
    Audio::ResetCounts();
    Haptics::ResetCounts();
  }
  AudioManager* audio() { return AudioManager::instance; }
};

// Two hundred calls without a frame between them share one moment of game time, so the first plays
// and the other 199 fall into its gap.
TEST_F(SoundHapticsTest, TheBallSoundDropsCallsDuringItsGap) {
  Load();
  for (int i = 0; i < 200; ++i) audio()->OnBallSound(0);
  EXPECT_EQ(Plays(SoundKind::Ball), 1);
  Frame();  // 1/60 s: inside the shortest gap (0.02 s)
  audio()->OnBallSound(0);
  EXPECT_EQ(Plays(SoundKind::Ball), 1);
  RunFor(0.1);  // past the longest gap: the dropped calls were not queued
  EXPECT_EQ(Plays(SoundKind::Ball), 1);
  audio()->OnBallSound(0);
  EXPECT_EQ(Plays(SoundKind::Ball), 2);
}

// Three of these four calls play: the second follows the first with no frame between and is
// dropped. The remaining ones alternate from GoalLow, which gives low, high, low and so the counts
// 2 and 1.
TEST_F(SoundHapticsTest, GoalSoundsTakeTurnsOnTheTwoSources) {
  Load();
  audio()->OnGoalSound();
  audio()->OnGoalSound();
  RunFor(0.1);
  audio()->OnGoalSound();
  RunFor(0.1);
  audio()->OnGoalSound();
  EXPECT_EQ(Plays(SoundKind::GoalLow), 2);
  EXPECT_EQ(Plays(SoundKind::GoalHigh), 1);
}

TEST_F(SoundHapticsTest, TheGoalVolumeFluttersAndTheResetSetsItBack) {
  Load();
  AudioSource* g0 = audio()->goalSound[0];
  // Start each extreme at the opposite end, so the first sampled volume replaces both.
  float lo = 1, hi = 0;
  audio()->OnStartVolumeDelay();
  // 300 frames of 1/60 s are 5 s, long enough for the volume to come near both ends of its range.
  for (int i = 0; i < 300; ++i) {
    Frame();
    lo = std::min(lo, g0->GetVolume());
    hi = std::max(hi, g0->GetVolume());
  }
  EXPECT_LE(lo, 0.1f);
  EXPECT_GE(hi, 0.2f);
  EXPECT_LE(hi, 0.32f + 1e-4f);
  GameEventManager::instance->resetStage.Invoke();
  EXPECT_FLOAT_EQ(g0->GetVolume(), 0.2f);
  EXPECT_FLOAT_EQ(audio()->goalSound[1]->GetVolume(), 0.2f);
  RunFor(0.5);
  EXPECT_FLOAT_EQ(g0->GetVolume(), 0.2f) << "the reset stopped the flutter";
}

TEST_F(SoundHapticsTest, TheSwitchKeysAreInverted) {
  struct Case {
    const char* key;
    // The -1 is never written: the loop leaves the key out for it, which tests the default.
    int stored;  // -1: absent
    bool on;
  };
  for (const Case c :
       {Case{"IsOnAudio", -1, true}, Case{"IsOnAudio", 0, true}, Case{"IsOnAudio", 1, false},
        Case{"IsOnHaptic", -1, true}, Case{"IsOnHaptic", 0, true}, Case{"IsOnHaptic", 1, false}}) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
    // Without this, the key of the preceding case would stay in the store and could mute the
    // manager under test.
    prefs.DeleteAll();
    if (c.stored >= 0) prefs.SetInt(c.key, c.stored);
    Load();
    // This local hides the fixture's audio(), so the loop body reaches the manager through its
    // instance.
    const bool audio = std::string(c.key) == "IsOnAudio";
    EXPECT_EQ(audio ? AudioManager::instance->isOnSound : HapticManager::instance->isOnHaptic,
              c.on);
    Audio::ResetCounts();
    Haptics::ResetCounts();
    // Both managers are called in every case, but only the one whose key was set is checked.
    AudioManager::instance->OnClearSound();
    HapticManager::instance->HapticPoint(2);
    if (audio)
      EXPECT_EQ(Plays(SoundKind::Clear), c.on ? 1 : 0);
    else
      EXPECT_EQ(Haptics::count(Impact::Heavy), c.on ? 1 : 0);
    ClearScene();
  }
  // The switches write the inverted values.
  prefs.DeleteAll();
  Load();
  AudioManager::instance->OffAudio();
  HapticManager::instance->OffHaptic();
  // The default -1 keeps a key that was not written apart from a stored 0 or 1.
  EXPECT_EQ(prefs.GetInt("IsOnAudio", -1), 1);
  EXPECT_EQ(prefs.GetInt("IsOnHaptic", -1), 1);
  AudioManager::instance->OnAudio();
  HapticManager::instance->OnHaptic();
  EXPECT_EQ(prefs.GetInt("IsOnAudio", -1), 0);
  EXPECT_EQ(prefs.GetInt("IsOnHaptic", -1), 0);
}

TEST_F(SoundHapticsTest, SoundOffPlaysNothingAndOnAgainPlaysTheNextCall) {
  Load();
  audio()->OffAudio();
  audio()->OnBallSound(0);
  audio()->OnGoalSound();
  audio()->OnNextCupSound();
  audio()->OnRandkingSound();
  EXPECT_EQ(Audio::totalPlays(), 0);
  audio()->OnAudio();
  // No frame has passed since the muted ball call above, so this one plays only because a muted
  // call does not start the gap.
  audio()->OnBallSound(0);
  EXPECT_EQ(Plays(SoundKind::Ball), 1);
}

TEST_F(SoundHapticsTest, OnlyStrengths0To2Vibrate) {
  Load();
  HapticManager* h = HapticManager::instance;
  // The values outside the range must be ignored, not clamped: clamping would count 3 and 7 as
  // Heavy again and -1 as Light, and the total would be 6 instead of 3.
  for (int s : {0, 1, 2, 3, -1, 7}) h->HapticPoint(s);
  EXPECT_EQ(Haptics::count(Impact::Light), 1);
  EXPECT_EQ(Haptics::count(Impact::Medium), 1);
  EXPECT_EQ(Haptics::count(Impact::Heavy), 1);
  EXPECT_EQ(Haptics::total(), 3);
}

}  // namespace
}  // namespace md
