#pragma once
// The goal counter of the HUD, apart from the scene: what one more ball in
// the goal adds to the fill count, how full the bar is, and what its text
// says. The bar is full at the count a clear needs; the text then tells how
// far past it the count has gone.
#include <string>

namespace md::goal_fill {

// The count after one more ball, and the weight the balls carry from now on.
struct Fill {
  int fillCnt;
  int addCnt;
};
// One ball enters the goal: `addCnt` is the weight so far; from the fill
// count `overCnt` on, each ball weighs `addValue` (see over_count_rules).
Fill AddBall(int fillCnt, int addCnt, int overCnt, int addValue);

// The bar's fill fraction, 0 to 1, for the fill count `fillCnt`.
float Fraction(int fillCnt);

// The text beside the bar: "12 / 50".
std::string Text(int fillCnt);

}  // namespace md::goal_fill
