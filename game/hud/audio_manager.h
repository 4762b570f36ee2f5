#pragma once
// Sound: the switch kept in the preference store ("IsOnAudio": 1 = off), and
// the operations the game calls at ball, goal, cup, clear and ranking moments.
// The sounds themselves come with the sound set.
#include "engine/core/component.h"

namespace md {

class AudioManager : public Component {
 public:
  static AudioManager* instance;
  bool isAudio = true;

  void Awake() override;
  void OnDestroy() override;

  void OnAudio();
  void OffAudio();
  void ResetAudio() {}
  void OnBallSound(int type = 0) { (void)type; }
  void OnGoalSound() {}
  void OnClearSound() {}
  void OnNextCupSound() {}
  void OnRandkingSound() {}
  // Eases the goal sound's volume over the first arrivals; started by the goal.
  Routine GoalSoundVolumeDelay() { co_return; }
};

}  // namespace md
