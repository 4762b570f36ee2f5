/*
 * Computes a view offset from one shared shake state, without touching any transform. Start fills
 * the state, and Offset and running derive their answers from it and the current game time, so
 * nothing has to be updated per frame. A start time of -1 means that no shake is set.
 */
#include "engine/camera/camera_shake.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/random.h"
#include "engine/core/time.h"

namespace md {

namespace {

struct State {
  double start = -1, length = 0;
  float amplitude = 0;
  float phase[4] = {0, 0, 0, 0};
  int count = 0;
};

State& S() {
  static State s;
  return s;
}

// The shake's strength at `now`: a quick swell over its first tenth, then an
// eased fade to nothing.
float Envelope(const State& s, double now) {
  if (s.start < 0 || now < s.start || now - s.start >= s.length) return 0;
  const float u = float((now - s.start) / s.length);
  const float in = std::min(1.f, u / 0.1f);
  const float out = (1 - u) * (1 - u);
  return s.amplitude * std::sin(in * glm::half_pi<float>()) * out;
}

}  // namespace

void CameraShake::Start(float amplitude, float seconds) {
  State& s = S();
  const double now = Time::time();
  // A new shake is refused only while the old one is stronger at this moment. Halfway through a
  // shake of amplitude 1 the envelope is 0.25, so 0.2 is refused and 0.3 takes over.
  if (amplitude <= 0 || seconds <= 0 || Envelope(s, now) > amplitude) return;
  s.start = now;
  s.length = seconds;
  s.amplitude = amplitude;
  RandomStream& fx = Random::Stream("effects");
  for (float& p : s.phase) p = fx.Float(0.f, glm::two_pi<float>());
  ++s.count;
}

void CameraShake::Stop() {
  S().start = -1;
}

glm::vec3 CameraShake::Offset() {
  const State& s = S();
  const double now = Time::time();
  const float a = Envelope(s, now);
  if (a <= 0) return glm::vec3(0);
  // Two sines of unrelated frequencies on each axis: smooth, never a loop.
  const float t = float(now - s.start) * glm::two_pi<float>();
  // The weights 0.65 and 0.35 add up to 1, which keeps each axis within the envelope's strength.
  const float x = 0.65f * std::sin(t * 14.f + s.phase[0]) + 0.35f * std::sin(t * 23.f + s.phase[1]);
  const float y = 0.65f * std::sin(t * 17.f + s.phase[2]) + 0.35f * std::sin(t * 29.f + s.phase[3]);
  return glm::vec3(a * x, a * y, 0);
}

bool CameraShake::running() {
  return Envelope(S(), Time::time()) > 0;
}

int CameraShake::count() {
  return S().count;
}

void CameraShake::ResetCount() {
  S().count = 0;
  S().start = -1;
}

}  // namespace md
