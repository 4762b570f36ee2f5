#pragma once
// The game's five kinds of sound, made by code: short clips synthesised into
// the clip library the first time they are asked for. The sound manager gives
// them to its sources when the scene leaves a source without a clip.
#include <string>

namespace md {

class AudioClip;

enum class SoundKind { Ball, GoalLow, GoalHigh, Clear, NextCup, Ranking };

class SoundClips {
 public:
  // The clip of a kind, synthesised on first use (same samples every time:
  // the synthesis draws nothing from the random source).
  static AudioClip* Get(SoundKind kind);
  static const char* Name(SoundKind kind);
};

}  // namespace md
