#pragma once
// Sound effects: the ball sound when balls are multiplied, two goal sounds
// played in turn as balls land, and single sounds for a clear, a transfer cup
// pouring on or a wall breaking, and the ranking. Ball and goal sounds come
// in floods, so each is paced: after one plays, further calls are dropped for
// a few hundredths of a second. While the goal fills, the goal volume
// flutters. The switch lives in "IsOnAudio" with an inverted sense (1 = off).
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
  std::array<float, 3> ballSoundDelayValue{0.05f, 0.02f, 0.035f};  // the pacing gaps
  float volumeWait = 0.1f;
  bool isBall = true;
  bool isGoal = true;
  bool isOnSound = true;
  bool isUp = false;
  int goalCnt = 0;

  void Awake() override;
  void OnDestroy() override;

  void OnAudio();
  void OffAudio();
  void OnBallSound(int idx = 0);
  void OnGoalSound();
  void OnClearSound();
  void OnNextCupSound();
  void OnRandkingSound();
  void OnStartVolumeDelay();
  void ResetAudio();
  Routine GoalSoundVolumeDelay();

 private:
  float Gap() const;
  Routine BallSoundDelay();
  Routine GoalSoundDelay();
  void Play(AudioSource* s);
};

}  // namespace md
