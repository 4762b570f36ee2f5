#include "game/hud/audio_manager.h"

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/prefs/prefs.h"
#include "game/hud/sound_clips.h"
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
  isOnSound = PlayerPrefs::GetInt(keys::kIsOnAudio, 0) == 0;
  if (GameEventManager::instance)
    GameEventManager::instance->resetStage.AddListener(this, &AudioManager::ResetAudio);
  GiveClip(ballSound, SoundKind::Ball);
  GiveClip(goalSound[0], SoundKind::GoalLow);
  GiveClip(goalSound[1], SoundKind::GoalHigh);
  GiveClip(clearSound, SoundKind::Clear);
  GiveClip(nextCupSound, SoundKind::NextCup);
  GiveClip(rankingSound, SoundKind::Ranking);
}

void AudioManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager::OnAudio() {
  isOnSound = true;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 0);
}

void AudioManager::OffAudio() {
  isOnSound = false;
  PlayerPrefs::SetInt(keys::kIsOnAudio, 1);
}

float AudioManager::Gap() const {
  return ballSoundDelayValue[size_t(Random::Stream("effects").Int(0, 2))];
}

void AudioManager::Play(AudioSource* s) {
  if (s) s->Play();
}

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

void AudioManager::OnStartVolumeDelay() {
  StartRoutine("GoalSoundVolumeDelay", GoalSoundVolumeDelay());
}

Routine AudioManager::GoalSoundVolumeDelay() {
  for (;;) {
    // Only the first goal source decides the direction; the second follows
    // with its own random steps.
    const float v = goalSound[0] ? goalSound[0]->GetVolume() : 0.f;
    bool up;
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
      const float step = up ? Random::Stream("effects").Float(0.1f, 0.12f)
                            : -Random::Stream("effects").Float(0.05f, 0.1f);
      s->SetVolume(std::clamp(s->GetVolume() + step, 0.f, 1.f));
    }
    co_await Seconds(Gap());
  }
}

void AudioManager::ResetAudio() {
  StopAllRoutines();
  for (AudioSource* s : goalSound) {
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
  t.Field("ballSoundDelayValue", &AudioManager::ballSoundDelayValue);
  t.Field("volumeWait", &AudioManager::volumeWait);
  t.Needs("GameEventManager");
  t.Op("OnAudio", &AudioManager::OnAudio);
  t.Op("OffAudio", &AudioManager::OffAudio);
  t.Op("OnBallSound", &AudioManager::OnBallSound);
  t.Op("OnGoalSound", &AudioManager::OnGoalSound);
  t.Op("OnClearSound", &AudioManager::OnClearSound);
  t.Op("OnNextCupSound", &AudioManager::OnNextCupSound);
  t.Op("OnRandkingSound", &AudioManager::OnRandkingSound);
  t.Op("OnStartVolumeDelay", &AudioManager::OnStartVolumeDelay);
  t.Op("ResetAudio", &AudioManager::ResetAudio);
}

}  // namespace md
