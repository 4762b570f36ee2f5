#pragma once
// The over-count mode of a gate in the stage's last segment, apart from the
// scene. When the live count is large at the gate's first accepted ball,
// the gate owes its copies instead of spawning them, counts them at once,
// and releases them later; a very large release is thinned, and each
// released ball then weighs more at the goal, once the goal's fill count
// has reached the live count the mode started at.
namespace md::over_count_rules {

// Live balls at a last gate's first accepted ball from which it owes copies.
// Also the fill count from which a thinned ball weighs more, until a gate
// sets its own start.
constexpr int kOverStartCount = 300;

// The gate's first accepted ball, with `liveCount` balls live, starts owing.
bool StartsOwing(int liveCount);

// Exits of an owing gate that still spawn their copies at once.
constexpr int kImmediateExits = 20;

// The exit after `exitsSoFar` exits of an owing gate still spawns copies.
bool SpawnsAtExit(int exitsSoFar);

// Owed copies from which the release is thinned, to kThinHundreds x k balls
// plus the rest spread over k.
constexpr int kThinFrom = 1000;
constexpr int kThinHundreds = 100;

// A delayed release of `owed` copies with the draw k (4 or 5): the balls
// released and the goal weight of each (1: not thinned). Below kThinFrom
// nothing is thinned; from it, k hundred balls plus (owed mod k hundred)
// div k, each weighing owed div k hundred.
struct Release {
  int balls;
  int addValue;
};
Release ThinRelease(int owed, int k);

// What the next ball adds to the goal fill count `fillCnt` (read before
// the add): `addCnt`, the weight so far, becomes `addValue` once the count
// stands at `overCnt`, and stays so for the rest of the stage.
int GoalWeight(int fillCnt, int addCnt, int overCnt, int addValue);

}  // namespace md::over_count_rules
