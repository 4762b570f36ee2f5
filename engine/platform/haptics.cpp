#include "engine/platform/haptics.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace md {

namespace {

struct State {
  int counts[3] = {0, 0, 0};
  bool shake = false;
  bool held = false;
  // The running shake: when it started, how long and how strong.
  double start = -1, length = 0;
  float amplitude = 0;
};

State& S() {
  static State s;
  return s;
}

double Now() {
  using namespace std::chrono;
  static const steady_clock::time_point t0 = steady_clock::now();
  return duration<double>(steady_clock::now() - t0).count();
}

// Shake of each impact: amplitude (camera-space units) and length (seconds).
constexpr float kAmplitude[3] = {0.025f, 0.05f, 0.11f};
constexpr double kLength[3] = {0.10, 0.16, 0.28};
#if defined(__EMSCRIPTEN__)
// A phone's browser vibrates (where it can; others ignore it), in milliseconds.
constexpr int kVibrateMs[3] = {10, 20, 40};
#endif

float Remaining(const State& s, double now) {
  if (s.start < 0 || now - s.start >= s.length) return 0;
  const double t = (now - s.start) / s.length;
  return s.amplitude * float(1 - t) * float(1 - t);
}

}  // namespace

void Haptics::Play(Impact kind) {
  State& s = S();
  const int k = std::clamp(int(kind), 0, 2);
  ++s.counts[k];
  if (!s.shake) return;
#if defined(__EMSCRIPTEN__)
  EM_ASM(
      {
        if (navigator.vibrate) navigator.vibrate($0);
      },
      kVibrateMs[k]);
#endif
  // A new impact takes over when it is stronger than what is left.
  const double now = Now();
  if (kAmplitude[k] >= Remaining(s, now)) {
    s.start = now;
    s.length = kLength[k];
    s.amplitude = kAmplitude[k];
  }
}

int Haptics::count(Impact kind) {
  return S().counts[std::clamp(int(kind), 0, 2)];
}
int Haptics::total() {
  return S().counts[0] + S().counts[1] + S().counts[2];
}
void Haptics::ResetCounts() {
  S().counts[0] = S().counts[1] = S().counts[2] = 0;
}
void Haptics::SetShakeEnabled(bool on) {
  S().shake = on;
  S().start = -1;
}
void Haptics::SetShakeHeld(bool held) {
  S().held = held;
}

glm::vec3 Haptics::ShakeOffset() {
  const State& s = S();
  if (!s.shake || s.held) return glm::vec3(0);
  const double now = Now();
  const float a = Remaining(s, now);
  if (a <= 0) return glm::vec3(0);
  // Two unrelated frequencies make a rattle without any random draw.
  const double t = now - s.start;
  return glm::vec3(a * float(std::sin(t * 97.0)), a * float(std::sin(t * 131.0 + 1.3)), 0);
}

}  // namespace md
