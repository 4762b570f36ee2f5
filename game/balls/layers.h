#pragma once
// Layers the balls move between.
namespace md {
inline constexpr int kBallLayer = 13;   // "Ball": every ball in the pool and in play
inline constexpr int kMergeLayer = 10;  // balls in play while a transfer cup gathers them
inline constexpr unsigned kBallLayerMask = 1u << kBallLayer;
}  // namespace md
