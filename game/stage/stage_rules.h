#pragma once
// How a stage ends and what it pays, apart from the scene: the live count
// running out fails it, the goal's count decides between a clear and a
// failure, and the goal fill count earns coins at fixed marks.
namespace md::stage_rules {

constexpr int kClearCount = 50;   // balls in the goal a clear needs; the HUD's "/ 50"
constexpr int kBurstCount = 300;  // balls in the goal from which the clear bursts them apart

// The fill counts that earn a coin each, met exactly (weighted balls come
// only after the last of them).
constexpr int kCoinMarks[] = {50, 150, 300};
// Past the fixed marks, a coin for every hundred passed above this one.
constexpr int kFirstHundredMark = 400;
constexpr int kHundredStep = 100;

// A change of the live count that leaves exactly 0 fails the stage; a
// count left below 0 does not (only landing on 0 does).
bool CountFails(int liveCount);

// The goal's decision on `arrived` balls: cleared from kClearCount on.
bool Clears(int arrived);
// A clear with this many balls bursts them apart with a heavy vibration.
bool Bursts(int arrived);

// One step of the coin marks: whether the goal fill count `fillCnt`, just
// raised, earns a coin, and the hundred mark the next one waits for. A
// step earns at most one coin: a weighted ball that jumps several hundreds
// moves the mark by one hundred, and the next balls earn the rest.
struct CoinMark {
  bool earned = false;
  int nextHundred = kFirstHundredMark;
};
CoinMark CoinMarkAt(int fillCnt, int nextHundred);

}  // namespace md::stage_rules
