#pragma once
// AudioSource: plays its clip on a mixer channel of its own. Play() starts
// the clip from its beginning, restarting it if it still plays; Stop()
// silences it; the volume (0..1) may change while it plays. Without a sound
// device (headless mode) plays are counted and silent.
//
// Scene fields: clip, volume, playOnAwake (default false), loop.
#include "engine/core/component.h"

namespace md {

class AudioClip;

class AudioSource : public Component {
 public:
  AudioClip* clip = nullptr;
  float volume = 1.f;
  bool playOnAwake = false;
  bool loop = false;

  void Play();
  void Stop();
  bool isPlaying() const;
  float GetVolume() const { return volume; }
  void SetVolume(float v) { volume = v < 0 ? 0 : v > 1 ? 1 : v; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  int channel = -1;          // mixer channel, -1 until first played
  double playingUntil = -1;  // headless: when the clip ends (real time)
};

}  // namespace md
