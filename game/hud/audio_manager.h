#pragma once
// Sound effects and the music. The ball sound when balls are multiplied, two
// goal sounds played in turn as balls land, and single sounds for a clear, a
// transfer cup pouring on and the ranking; then the colour switch, a ball
// taken out by a gate of the other colour, a count wall bursting, each coin of
// a payout landing (one step higher per coin), every button a player taps, the
// bonus arrow's ticks and its stop, a purchase and a refused purchase.
//
// Every kind plays on a source of its own, and a source restarts its clip
// rather than adding a voice: one voice per kind, whatever the rate of calls.
// The kinds that come in floods are paced besides: after one plays, further
// calls are dropped for a gap (a few hundredths of a second). While the goal
// fills, the goal volume flutters.
//
// The music loops quietly under the effects while both the sound switch and
// the music switch are on. The switches live in "IsOnAudio" and "IsOnMusic",
// both with an inverted sense (1 = off).
#include <array>

#include "engine/core/component.h"

namespace md {

class AudioSource;

class AudioManager : public Component {
 public:
  static AudioManager* instance;

  AudioSource* ballSound = nullptr;
  std::array<AudioSource*, 2> goalSound{};
  AudioSource* clearSound = nullptr;
  AudioSource* nextCupSound = nullptr;
  AudioSource* rankingSound = nullptr;
  AudioSource* colourSound = nullptr;
  AudioSource* ballOutSound = nullptr;
  AudioSource* wallBurstSound = nullptr;
  AudioSource* coinSound = nullptr;
  AudioSource* buttonSound = nullptr;
  AudioSource* gaugeTickSound = nullptr;
  AudioSource* gaugeStopSound = nullptr;
  AudioSource* purchaseSound = nullptr;
  AudioSource* refusedSound = nullptr;
  AudioSource* musicSound = nullptr;
  std::array<float, 3> ballSoundDelayValue{0.05f, 0.02f, 0.035f};  // the pacing gaps
  float volumeWait = 0.1f;
  // Gaps of the other flooding kinds, in seconds of real time (a button or a
  // coin may sound while game time stands still).
  float ballOutGap = 0.07f;
  float coinGap = 0.035f;
  float buttonGap = 0.05f;
  float tickGap = 0.05f;
  bool isBall = true;
  bool isGoal = true;
  bool isOnSound = true;
  bool isOnMusic = true;
  bool isUp = false;
  int goalCnt = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnAudio();
  void OffAudio();
  void OnMusic();
  void OffMusic();
  void OnBallSound(int idx = 0);
  void OnGoalSound();
  void OnClearSound();
  void OnNextCupSound();
  void OnRandkingSound();
  void OnColourSound();
  void OnBallOutSound();
  void OnWallBurstSound();
  // `step`: the coin's place in its payout (0 for the first), its pitch.
  void OnCoinLandSound(int step);
  void OnButtonSound();
  void OnGaugeTickSound();
  void OnGaugeStopSound();
  void OnPurchaseSound();
  void OnRefusedSound();
  void OnStartVolumeDelay();
  void ResetAudio();
  Routine GoalSoundVolumeDelay();

 private:
  float Gap() const;
  Routine BallSoundDelay();
  Routine GoalSoundDelay();
  void Play(AudioSource* s);
  // Plays `s` unless a play of it is less than `gap` seconds of real time old.
  void PlayPaced(AudioSource* s, double& nextAt, float gap);
  void UpdateMusic();

  double ballOutAt_ = 0, coinAt_ = 0, buttonAt_ = 0, tickAt_ = 0;
};

}  // namespace md
