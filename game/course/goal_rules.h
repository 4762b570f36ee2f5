#pragma once
// The goal cup's stage-end rule, apart from the scene. After the first
// arrival the goal looks above itself at a fixed interval; a ball is still on
// its way while it is in the region just above the cup or moves anywhere
// above the goal, unless it has lain still long enough that nothing will move
// it again. The stage ends once two looks in a row find no ball on its way:
// one empty look is not enough, since a lone ball running ahead of the pack
// leaves the region empty for a moment while the rest are still falling.
#include <glm/vec3.hpp>

namespace md::goal_rules {

constexpr float kStillSpeed = 0.1f;  // units/s: a ball slower than this lies still
constexpr int kQuietLooks = 2;       // looks in a row that must find no ball on its way
// How long a ball (or, before the first arrival, the whole course) may lie
// still before nothing is expected to move it again.
constexpr float kStillLimit = 5.f;

// Arrivals at which the goal opens into its larger box; each arrival before
// it lowers the cup a step.
constexpr int kOpenCount = 150;
// Live balls from which the opened goal takes a longer fixed step (a crowd
// this large plays at the slower physics rate for the rest of the stage).
constexpr int kSlowStepFrom = 700;
constexpr float kSlowStep = 0.03f;
bool SlowsTheStep(int liveCount);

// One ball in play (active, not yet counted by the goal) at one look.
struct BallSeen {
  glm::vec3 position;
  float radius = 0.5f;
  float speed = 0;         // 0 for a ball held in place (kinematic)
  float stillSeconds = 0;  // how long it has lain still, as of this look
};

// The region just above the cup: an axis-aligned box.
struct CheckBox {
  glm::vec3 center;
  glm::vec3 halfExtents;
  // A sphere of radius `r` at `p` overlaps the box.
  bool Touches(glm::vec3 p, float r) const;
};

// How long a ball has lain still at a look `step` seconds after the last one
// (`before` then): a moving ball starts again from 0.
float StillSeconds(float before, float speed, float step);
// The same for anything that is or is not at rest at this look.
float RestSeconds(float before, bool atRest, float step);
// Lying still this long, it will not move again.
bool StillForGood(float stillSeconds, float stillLimit);

// The ball may still reach the goal: it has not lain still for `stillLimit`
// seconds, and it is in the box or moves above the goal's height `goalY`.
bool OnItsWay(const BallSeen& ball, const CheckBox& box, float goalY, float stillLimit);

// The looks of one stage: Look() says whether the stage ends at this one.
class ClearDecision {
 public:
  bool Look(bool anyOnItsWay);
  void Reset() { quiet_ = 0; }
  int quietLooks() const { return quiet_; }

 private:
  int quiet_ = 0;
};

}  // namespace md::goal_rules
