#pragma once
// How a transfer cup pours, apart from the scene: however many balls the
// live count says, at most kPourCap come out, in batches that grow with the
// pour so that a big pour does not take long.
namespace md::pour_rules {

constexpr int kPourCap = 500;  // balls one pour releases at the most

// The balls a pour releases for a live count of `liveCount`: the count,
// capped. A capped pour also sets the live count to the cap.
int PourCount(int liveCount);

// Batch sizes by the (capped) pour: 3 up to 99 balls, 7 up to 399, 11 above.
constexpr int kSmallPour = 99;
constexpr int kMiddlePour = 399;
constexpr int kBatches[] = {3, 7, 11};

// Balls released per step for a pour of `n` balls (already capped).
int BatchSize(int n);

}  // namespace md::pour_rules
