/*
 * Pure decisions on plain numbers, with no scene access or state, so each answer depends on the
 * arguments alone.
 */
#include "game/course/count_wall_rules.h"

namespace md::count_wall_rules {

bool DrawsItsCount(int level) {
  return level > kLastDesignedLevel;
}

int DrawnCount(float height, int r) {
  return height > kHighWallFrom ? 5 * r : 10 * r;
}

bool Bursts(int resting, int count) {
  return resting == count;
}

bool Fails(int resting, int liveCount) {
  return resting >= liveCount;
}

}  // namespace md::count_wall_rules
