/*
 * Answers a gate's questions from constants alone: a fixed gate first draws its value at level 21,
 * and a crowd of 20 already passes.
 */
#include "game/course/gate_rules.h"

namespace md::gate_rules {

bool DrawsItsValue(int level, bool rotating) {
  return level > kLastDesignedLevel && !rotating;
}

Range HiddenValues(int level) {
  return level == 4 ? Range{7, 8} : Range{5, 8};
}

bool CrowdThinned(int crowd) {
  return crowd <= kCrowdLimit;
}

bool Sounds(int soundsSoFar, bool owing) {
  return soundsSoFar < (owing ? kSoundsOwing : kSoundsPlain);
}

}  // namespace md::gate_rules
