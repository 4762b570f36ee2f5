/*
 * Turns game events and direct calls into sounds, one source per kind, subject to the saved
 * switches. Awake reads the switches, fills in absent clips and hooks the stage reset, the colour
 * change and button taps; Start then decides whether the music runs. Ball and goal sounds are held
 * back by a flag that a short routine reopens, the other frequent kinds by a real-time stamp.
 * ResetAudio stops the routines and so must put those flags back itself.
 */
#include "game/hud/audio_manager.h"

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/core/manager.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui_system.h"
#include "game/hud/sound_clips.h"
#include "game/stage/color_event_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/pref_keys.h"

namespace md {

AudioManager* AudioManager::instance = nullptr;

namespace {
// A source the scene left without a clip plays the game's own sound of its kind.
void GiveClip(AudioSource* s, SoundKind kind) {
  if (s && !s->clip) s->clip = SoundClips::Get(kind);
}
}  // namespace

void AudioManager::Awake() {
  if (!instance) instance = this;
  // Stored 0 means on and is also the default, so a player who never touched the switches hears
  // everything.
  isOnSound = PlayerPrefs::GetInt(keys::kIsOnAudio, 0) == 0;
  isOnMusic = PlayerPrefs::GetInt(keys::kIsOnMusic, 0) == 0;
  Need<GameEventManager>().resetStage.AddListener(this, &AudioManager::ResetAudio);
  Need<ColorEventManager>().ChangeColor.AddListener(this, &AudioManager::OnColourSound);
  GiveClip(ballSound, SoundKind::Ball);
  GiveClip(goalSound[0], SoundKind::GoalLow);
  GiveClip(goalSound[1], SoundKind::GoalHigh);
  GiveClip(clearSound, SoundKind::Clear);
  GiveClip(nextCupSound, SoundKind::NextCup);
  GiveClip(rankingSound, SoundKind::Ranking);
  GiveClip(colourSound, SoundKind::ColourSwitch);
  GiveClip(ballOutSound, SoundKind::BallOut);
  GiveClip(wallBurstSound, SoundKind::WallBurst);
  GiveClip(coinSound, SoundKind::CoinLand);
  // Every step of the coins' scale now, not in the middle of a payout.
  for (int step = 0; step < SoundClips::kCoinSteps; ++step) SoundClips::CoinLandClip(step);
  GiveClip(buttonSound, SoundKind::Button);
  GiveClip(gaugeTickSound, SoundKind::GaugeTick);
  GiveClip(gaugeStopSound, SoundKind::GaugeStop);
  GiveClip(purchaseSound, SoundKind::Purchase);
  GiveClip(refusedSound, SoundKind::Refused);
  GiveClip(musicSound, SoundKind::Music);
  // UpdateMusic only acts when it is called, so without the loop the music would end with its
  // first pass.
  if (musicSound) musicSound->loop = true;
  // Every button a player taps clicks.
  UiSystem::Get().SetOnButtonTap([](Button&) {
    // The handler captures nothing and looks up the instance at each tap, so once OnDestroy has
    // cleared it a tap plays nothing.
    if (instance) instance->OnButtonSound();
  });
}

void AudioManager::Start() {
  UpdateMusic();
}

void AudioManager::OnDestroy() {
  // A second manager that goes away must not clear the pointer to the first.
  if (instance == this) instance = nullptr;
}

void AudioManager::OnAudio() {
  isOnSound = true;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 0);
  UpdateMusic();
}

void AudioManager::OffAudio() {
  isOnSound = false;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 1);
  // Sound off stops the music as well, though isOnMusic keeps its value for when the sound
  // returns.
  UpdateMusic();
}

void AudioManager::OnMusic() {
  isOnMusic = true;
  PlayerPrefs::SetInt(keys::kIsOnMusic, 0);
  UpdateMusic();
}

void AudioManager::OffMusic() {
  isOnMusic = false;
  PlayerPrefs::SetInt(keys::kIsOnMusic, 1);
  UpdateMusic();
}

// The music runs while both switches are on; switched on again it starts
// from the top of its loop.
void AudioManager::UpdateMusic() {
  if (!musicSound) return;
  const bool want = isOnSound && isOnMusic;
  // Acting only on a change keeps a repeated call from restarting music that already runs.
  if (want && !musicSound->isPlaying()) {
    musicSound->Play();
  } else if (!want && musicSound->isPlaying()) {
    musicSound->Stop();
  }
}

float AudioManager::Gap() const {
  // Draws one of the three gaps, by default 0.05, 0.02 or 0.035 seconds, so repeats are unevenly
  // spaced.
  return ballSoundDelayValue[size_t(Random::Stream("effects").Int(0, 2))];
}

// Tolerates a missing source but does not look at isOnSound; the callers check that first.
void AudioManager::Play(AudioSource* s) {
  if (s) s->Play();
}

// Each kind passes its own `nextAt`. With a gap of 0.07, a play at 10.00 sets it to 10.07: a call
// at 10.05 is dropped, one at 10.08 plays. Dropped calls leave the stamp alone, so a steady flood
// still sounds about once per gap.
void AudioManager::PlayPaced(AudioSource* s, double& nextAt, float gap) {
  if (!isOnSound || !s) return;
  const double now = Time::realTime();
  if (now < nextAt) return;
  nextAt = now + gap;
  s->Play();
}

// isBall closes before the routine starts and opens again when its wait ends, so calls in between
// are dropped, not queued. The index argument is ignored.
void AudioManager::OnBallSound(int) {
  if (!isOnSound || !isBall) return;
  isBall = false;
  StartRoutine("BallSoundDelay", BallSoundDelay());
}

Routine AudioManager::BallSoundDelay() {
  Play(ballSound);
  co_await Seconds(Gap());
  isBall = true;
}

void AudioManager::OnGoalSound() {
  if (!isOnSound || !isGoal) return;
  isGoal = false;
  StartRoutine("GoalSoundDelay", GoalSoundDelay());
}

Routine AudioManager::GoalSoundDelay() {
  Play(goalSound[size_t(goalCnt)]);
  goalCnt = goalCnt == 0 ? 1 : 0;
  co_await Seconds(Gap());
  isGoal = true;
}

void AudioManager::OnClearSound() {
  if (isOnSound) Play(clearSound);
}

void AudioManager::OnNextCupSound() {
  if (isOnSound) Play(nextCupSound);
}

void AudioManager::OnRandkingSound() {
  if (isOnSound) Play(rankingSound);
}

void AudioManager::OnColourSound() {
  if (isOnSound) Play(colourSound);
}

void AudioManager::OnBallOutSound() {
  PlayPaced(ballOutSound, ballOutAt_, ballOutGap);
}

void AudioManager::OnWallBurstSound() {
  if (isOnSound) Play(wallBurstSound);
}

void AudioManager::OnCoinLandSound(int step) {
  // Needed before the clip is assigned, as PlayPaced's own null check would come too late.
  if (!coinSound) return;
  // One source, one voice: the step only picks the pitch of its clip.
  coinSound->clip = SoundClips::CoinLandClip(step);
  PlayPaced(coinSound, coinAt_, coinGap);
}

void AudioManager::OnButtonSound() {
  PlayPaced(buttonSound, buttonAt_, buttonGap);
}

void AudioManager::OnGaugeTickSound() {
  PlayPaced(gaugeTickSound, tickAt_, tickGap);
}

void AudioManager::OnGaugeStopSound() {
  if (isOnSound) Play(gaugeStopSound);
}

void AudioManager::OnPurchaseSound() {
  if (isOnSound) Play(purchaseSound);
}

void AudioManager::OnRefusedSound() {
  if (isOnSound) Play(refusedSound);
}

void AudioManager::OnStartVolumeDelay() {
  StartRoutine("GoalSoundVolumeDelay", GoalSoundVolumeDelay());
}

Routine AudioManager::GoalSoundVolumeDelay() {
  for (;;) {
    // Only the first goal source decides the direction; the second follows
    // with its own random steps.
    const float v = goalSound[0] ? goalSound[0]->GetVolume() : 0.f;
    bool up;
    // The direction has memory between the two limits: at 0 it turns upward, at 0.2 or more
    // downward, and in between it goes on as before. So 0.11 rises after 0 but falls after 0.22.
    if (v <= 0) {
      isUp = true;
      up = true;
    } else if (v >= 0.2f) {
      isUp = false;
      up = false;
    } else {
      up = isUp;
    }
    for (AudioSource* s : goalSound) {
      if (!s) continue;
      // Two rising steps reach 0.2 from 0; falling steps are smaller, so the way down usually
      // takes longer.
      const float step = up ? Random::Stream("effects").Float(0.1f, 0.12f)
                            : -Random::Stream("effects").Float(0.05f, 0.1f);
      s->SetVolume(std::clamp(s->GetVolume() + step, 0.f, 1.f));
    }
    co_await Seconds(Gap());
  }
}

void AudioManager::ResetAudio() {
  // This also ends routines in mid-wait, which then cannot reopen isBall or isGoal; hence the
  // resets below. It is what ends the endless volume flutter, too.
  StopAllRoutines();
  for (AudioSource* s : goalSound) {
    // 0.2 is the upper turning point of the flutter; with isUp false the next flutter starts by
    // falling.
    if (s) s->SetVolume(0.2f);
  }
  isBall = true;
  isGoal = true;
  isUp = false;
  goalCnt = 0;
}

MD_REGISTER(AudioManager) {
  t.Field("ballSound", &AudioManager::ballSound);
  t.Field("goalSound", &AudioManager::goalSound);
  t.Field("clearSound", &AudioManager::clearSound);
  t.Field("nextCupSound", &AudioManager::nextCupSound);
  t.Field("rankingSound", &AudioManager::rankingSound);
  t.Field("colourSound", &AudioManager::colourSound);
  t.Field("ballOutSound", &AudioManager::ballOutSound);
  t.Field("wallBurstSound", &AudioManager::wallBurstSound);
  t.Field("coinSound", &AudioManager::coinSound);
  t.Field("buttonSound", &AudioManager::buttonSound);
  t.Field("gaugeTickSound", &AudioManager::gaugeTickSound);
  t.Field("gaugeStopSound", &AudioManager::gaugeStopSound);
  t.Field("purchaseSound", &AudioManager::purchaseSound);
  t.Field("refusedSound", &AudioManager::refusedSound);
  t.Field("musicSound", &AudioManager::musicSound);
  t.Field("ballSoundDelayValue", &AudioManager::ballSoundDelayValue);
  t.Field("volumeWait", &AudioManager::volumeWait);
  // A gap of 0 turns the pacing off, since a later call no longer finds `now < nextAt`.
  t.Field("ballOutGap", &AudioManager::ballOutGap).Range(0, 1);
  t.Field("coinGap", &AudioManager::coinGap).Range(0, 1);
  t.Field("buttonGap", &AudioManager::buttonGap).Range(0, 1);
  t.Field("tickGap", &AudioManager::tickGap).Range(0, 1);
  t.Needs("GameEventManager");
  t.Needs("ColorEventManager");
  t.Op("OnAudio", &AudioManager::OnAudio);
  t.Op("OffAudio", &AudioManager::OffAudio);
  t.Op("OnMusic", &AudioManager::OnMusic);
  t.Op("OffMusic", &AudioManager::OffMusic);
  t.Op("OnBallSound", &AudioManager::OnBallSound);
  t.Op("OnGoalSound", &AudioManager::OnGoalSound);
  t.Op("OnClearSound", &AudioManager::OnClearSound);
  t.Op("OnNextCupSound", &AudioManager::OnNextCupSound);
  t.Op("OnRandkingSound", &AudioManager::OnRandkingSound);
  t.Op("OnColourSound", &AudioManager::OnColourSound);
  t.Op("OnBallOutSound", &AudioManager::OnBallOutSound);
  t.Op("OnWallBurstSound", &AudioManager::OnWallBurstSound);
  t.Op("OnCoinLandSound", &AudioManager::OnCoinLandSound);
  t.Op("OnButtonSound", &AudioManager::OnButtonSound);
  t.Op("OnGaugeTickSound", &AudioManager::OnGaugeTickSound);
  t.Op("OnGaugeStopSound", &AudioManager::OnGaugeStopSound);
  t.Op("OnPurchaseSound", &AudioManager::OnPurchaseSound);
  t.Op("OnRefusedSound", &AudioManager::OnRefusedSound);
  t.Op("OnStartVolumeDelay", &AudioManager::OnStartVolumeDelay);
  t.Op("ResetAudio", &AudioManager::ResetAudio);
}

}  // namespace md
