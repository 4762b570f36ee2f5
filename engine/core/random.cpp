/*
 * Hands out named random generators whose sequences depend on the global seed, the stream's name
 * and the draws made so far. Random::Stream creates a generator on first request from the current
 * seed, and Random::Seed restarts those that exist in place.
 */
#include "engine/core/random.h"

#include <cmath>
#include <map>
#include <memory>

#include "engine/core/portable_math.h"

namespace md {

namespace {

uint64_t g_seed = 5489u;

// The transparent comparator std::less<> lets a lookup take a string_view without building a
// string.
std::map<std::string, std::unique_ptr<RandomStream>, std::less<>>& Streams() {
  static std::map<std::string, std::unique_ptr<RandomStream>, std::less<>> streams;
  return streams;
}

// SplitMix64's finaliser: spreads a 64-bit value over every bit.
uint64_t Mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

uint64_t Fnv1a(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Unsigned bytes keep characters above 127 from being sign-extended, which would make the hash
  // depend on the platform.
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

}  // namespace

uint64_t Random::StreamSeed(uint64_t seed, std::string_view name) {
  // The outer Mix matters: without it, two names would differ by the same XOR pattern under every
  // seed.
  return Mix(Mix(seed) ^ Fnv1a(name));
}

void Random::Seed(uint64_t seed) {
  g_seed = seed;
  for (auto& [name, stream] : Streams()) stream->Reseed(seed);
}

uint64_t Random::seed() {
  return g_seed;
}

RandomStream& Random::Stream(std::string_view name) {
  auto& streams = Streams();
  auto it = streams.find(name);
  if (it == streams.end())
    it = streams
             .emplace(std::string(name), std::make_unique<RandomStream>(std::string(name), g_seed))
             .first;
  return *it->second;
}

RandomStream::RandomStream(std::string name, uint64_t seed) : name_(std::move(name)) {
  Reseed(seed);
}

void RandomStream::Reseed(uint64_t seed) {
  gen_.seed(Random::StreamSeed(seed, name_));
}

int RandomStream::Int(int lo, int hi) {
  // Returns without drawing, so the stream does not advance.
  if (hi <= lo) return lo;
  const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  // Rejection sampling keeps the draw exactly uniform.
  const uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  uint64_t r;
  // For lo 3 and hi 8 the span is 6: the top four raw values are redrawn, and a remainder of 4
  // gives 7.
  do {
    r = gen_();
  } while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}

float RandomStream::Float(float lo, float hi) {
  // 53 random bits mapped onto [0, 1] with both ends reachable.
  const double u = double(gen_() >> 11) / double((uint64_t(1) << 53) - 1);
  // Worked in double, so hi - lo cannot overflow for finite floats. One draw is used even when lo
  // equals hi.
  return float(double(lo) + (double(hi) - double(lo)) * u);
}

glm::quat RandomStream::Rotation() {
  // Shoemake's uniform random quaternion.
  const double u1 = double(gen_() >> 11) / double(uint64_t(1) << 53);
  // Separate statements fix the order of the three draws; inside one argument list it would be
  // unspecified.
  const double u2 = double(gen_() >> 11) / double(uint64_t(1) << 53);
  const double u3 = double(gen_() >> 11) / double(uint64_t(1) << 53);
  // The squares of a and b sum to 1, which gives the quaternion unit length.
  const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
  const double t2 = 2 * M_PI * u2, t3 = 2 * M_PI * u3;
  return glm::quat(float(b * pmath::Cos(t3)), float(a * pmath::Sin(t2)), float(a * pmath::Cos(t2)),
                   float(b * pmath::Sin(t3)));
}

}  // namespace md
