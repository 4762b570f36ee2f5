#pragma once
// What a multiplier gate's value is and when it may copy, apart from the
// scene: past the designed levels a fixed gate draws its value, a "???"
// gate draws a large one, an owing gate waits for its crowd to thin, and
// its copy sound stops after a number of copies so a flood stays quiet.
namespace md::gate_rules {

// Levels past this one have no designed gate values: a gate that does not
// rotate draws its own.
constexpr int kLastDesignedLevel = 20;

// A gate at `level` draws its value at each start (not rotating gates only).
bool DrawsItsValue(int level, bool rotating);

struct Range {
  int lo, hi;
};
// The values a gate with no value of its own draws from.
constexpr Range kPlainValues = {2, 4};
// The values a "???" gate draws from: level 4 teaches it with a large one.
Range HiddenValues(int level);

// An owing gate releases its copies once at most this many balls crowd
// the space above it.
constexpr int kCrowdLimit = 20;
bool CrowdThinned(int crowd);

// A gate plays its copy sound for its first copies only: more of them
// once it owes (the over-count flood is louder for longer).
constexpr int kSoundsPlain = 21;
constexpr int kSoundsOwing = 31;
bool Sounds(int soundsSoFar, bool owing);

}  // namespace md::gate_rules
