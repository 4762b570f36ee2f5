/*
 * Maps raw 64-bit draws from one shared Mersenne Twister onto integers, floats and rotations. The
 * draws share one sequence, so an added or removed call shifts the results of those after it.
 */
#include "engine/core/random.h"

#include <cmath>

namespace md {

namespace {
uint64_t g_seed = 5489u;
}

std::mt19937_64& Random::gen() {
  static std::mt19937_64 g(g_seed);
  return g;
}

void Random::Seed(uint64_t seed) {
  g_seed = seed;
  gen().seed(seed);
}

uint64_t Random::seed() {
  return g_seed;
}

uint64_t Random::Bits() {
  return gen()();
}

int Random::Int(int lo, int hi) {
  if (hi <= lo) return lo;
  // Widening before subtracting avoids int overflow: the full int range gives a span of 2^32.
  const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  // Rejection sampling keeps the draw exactly uniform.
  const uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  uint64_t r;
  // For 1..6 the span is 6 and the limit a multiple of 6, so each remainder is equally likely.
  do {
    r = gen()();
  } while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}

float Random::Float(float lo, float hi) {
  // 53 random bits mapped onto [0, 1] with both ends reachable.
  const double u = double(gen()() >> 11) / double((uint64_t(1) << 53) - 1);
  return float(double(lo) + (double(hi) - double(lo)) * u);
}

glm::quat Random::Rotation() {
  // Shoemake's uniform random quaternion.
  const double u1 = double(gen()() >> 11) / double(uint64_t(1) << 53);
  const double u2 = double(gen()() >> 11) / double(uint64_t(1) << 53);
  const double u3 = double(gen()() >> 11) / double(uint64_t(1) << 53);
  const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
  const double t2 = 2 * M_PI * u2, t3 = 2 * M_PI * u3;
  // The constructor takes w first; a² + b² = 1 gives unit length.
  return glm::quat(float(b * std::cos(t3)), float(a * std::sin(t2)), float(a * std::cos(t2)),
                   float(b * std::sin(t3)));
}

}  // namespace md
