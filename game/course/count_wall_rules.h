#pragma once
// What a count wall holds and when it fails the stage, apart from the
// scene: past the designed levels a wall draws its count (smaller high in
// the course, larger low), it bursts when exactly its count rests on it,
// and it fails the stage once it holds every live ball.
namespace md::count_wall_rules {

// Levels past this one have no designed walls: every wall draws its count.
constexpr int kLastDesignedLevel = 20;
bool DrawsItsCount(int level);

// Walls above this height hold 5 x r balls, walls below it 10 x r, for the
// draw r (2 or 3).
constexpr float kHighWallFrom = -55.f;
constexpr int kDrawLo = 2, kDrawHi = 3;
int DrawnCount(float height, int r);

// The wall bursts when the balls resting on it reach its count exactly.
bool Bursts(int resting, int count);

// A wall that holds as many balls as are live leaves none to go on: the
// stage fails.
bool Fails(int resting, int liveCount);

}  // namespace md::count_wall_rules
