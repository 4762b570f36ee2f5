#pragma once
// The engine's random source: named, independent streams derived from the one
// seed. Each consumer draws from its own stream ("course" for what decides the
// play, "effects" for particles, shakes and sound, "ads", "promo", "bot", ...),
// so the number of draws one of them makes (a particle burst that follows the
// frame rate, an ad that fails to load) can never change another's sequence.
// The mappings from raw bits to ranges are our own (not
// std::uniform_*_distribution) so they are the same on every standard library.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <string>
#include <string_view>

namespace md {

class RandomStream {
 public:
  RandomStream(std::string name, uint64_t seed);
  const std::string& name() const { return name_; }
  // Starts the stream again from the seed's value for this name.
  void Reseed(uint64_t seed);
  // Uniform integer in [lo, hi], both ends included.
  int Int(int lo, int hi);
  // Uniform float in [lo, hi], both ends possible.
  float Float(float lo, float hi);
  // Uniform in [0, 1].
  float Value() { return Float(0.f, 1.f); }
  // Uniformly distributed rotation.
  glm::quat Rotation();
  uint64_t Bits() { return gen_(); }

 private:
  std::string name_;
  std::mt19937_64 gen_;
};

class Random {
 public:
  // Sets the seed and restarts every stream from it.
  static void Seed(uint64_t seed);
  static uint64_t seed();
  // The stream of this name, made on first use. The reference stays valid for
  // the program's life (a later Seed restarts it in place), so callers on hot
  // paths may keep it.
  static RandomStream& Stream(std::string_view name);
  // The seed a stream of this name starts from: the run's seed mixed with a
  // hash of the name, so streams do not overlap.
  static uint64_t StreamSeed(uint64_t seed, std::string_view name);
};

}  // namespace md
