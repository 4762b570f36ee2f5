#pragma once
// The engine's one random source. Every draw of the game goes through it, so a
// run is reproducible from its seed. The mappings from raw bits to ranges are
// our own (not std::uniform_*_distribution) so they are the same everywhere.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <random>

namespace md {

class Random {
 public:
  static void Seed(uint64_t seed);
  static uint64_t seed();
  // Uniform integer in [lo, hi], both ends included.
  static int Int(int lo, int hi);
  // Uniform float in [lo, hi], both ends possible.
  static float Float(float lo, float hi);
  // Uniform in [0, 1].
  static float Value() { return Float(0.f, 1.f); }
  // Uniformly distributed rotation.
  static glm::quat Rotation();
  static uint64_t Bits();

 private:
  static std::mt19937_64& gen();
};

}  // namespace md
