#pragma once
// The coin payout of a cleared stage, apart from the scene: how many coins of
// a payout fly and how many are added at once, and the coins of the running
// payout that have not landed yet (already in the stored balance, not yet in
// the one shown).
namespace md {

class CoinPayout {
 public:
  // The coins of one payout fly at most this many at a time.
  static constexpr int kMaxFlyingCoins = 30;

  struct Split {
    int atOnce;  // added to the balance without a flight
    int flying;  // one flight each, added as it lands
  };
  // A payout of `coins` with `fliers` coin images in the scene: up to
  // kMaxFlyingCoins fly (no more than there are fliers), the rest is added
  // at once. Nothing for a payout of 0 or less.
  static Split SplitOf(int coins, int fliers);

  // `flying` coins take off. A payout that starts when none is in flight
  // counts its landings from the first again.
  void TakeOff(int flying);
  // One coin lands: returns how many of this payout landed before it (the
  // landing sound climbs with it).
  int Land();
  // The payout ends: returns the coins still in flight, which are no longer.
  int Settle();
  int inFlight() const { return inFlight_; }

 private:
  int inFlight_ = 0;
  int landed_ = 0;
};

}  // namespace md
