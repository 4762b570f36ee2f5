#pragma once
// The game's sounds, made by code: short clips synthesised into the clip
// library the first time they are asked for, and the looping music track.
// The sound manager gives them to its sources when the scene leaves a source
// without a clip.
#include <string>

namespace md {

class AudioClip;

enum class SoundKind {
  Ball,     // balls multiplied by a gate
  GoalLow,  // a ball lands in a cup (two sources take turns)
  GoalHigh,
  Clear,         // the stage is cleared
  NextCup,       // a full transfer cup pours on
  Ranking,       // the ranking has climbed
  ColourSwitch,  // a tap switches the balls' colour
  BallOut,       // a gate of the other colour takes a ball out
  WallBurst,     // a count wall bursts
  CoinLand,      // a coin of the payout lands in the counter (pitched, see CoinLandClip)
  Button,        // any button
  GaugeTick,     // the bonus arrow passes into another zone
  GaugeStop,     // the bonus arrow stops on its zone
  Purchase,      // a skin is bought
  Refused,       // a skin the balance does not cover
  Music,         // the looping music track
};

class SoundClips {
 public:
  // The clip of a kind, synthesised on first use (same samples every time:
  // the synthesis draws nothing from the random source).
  static AudioClip* Get(SoundKind kind);
  static const char* Name(SoundKind kind);
  // Every kind, in the order above.
  static const SoundKind kAll[];
  static const int kCount;

  // The coin's landing sound one step up a rising scale per coin of a
  // payout, steps 0 to kCoinSteps - 1 (higher steps play the top one). All
  // of them count as the one sound "CoinLand".
  static constexpr int kCoinSteps = 12;
  static AudioClip* CoinLandClip(int step);
};

}  // namespace md
