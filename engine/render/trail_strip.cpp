#include "engine/render/trail_strip.h"

#include <algorithm>

namespace md {

namespace {

// Whether every point strictly between `a` and `b` lies on the piece from
// `a` to `b` within the tolerances.
bool Covers(const TrailPoint* in, int a, int b, float tol2, float ageTol) {
  const glm::vec3 d = in[b].pos - in[a].pos;
  const float len2 = glm::dot(d, d);
  for (int i = a + 1; i < b; ++i) {
    const glm::vec3 r = in[i].pos - in[a].pos;
    const float t = len2 > 0 ? std::clamp(glm::dot(r, d) / len2, 0.f, 1.f) : 0.f;
    const glm::vec3 off = r - d * t;
    if (glm::dot(off, off) > tol2) return false;
    const float age = in[a].age + (in[b].age - in[a].age) * t;
    if (std::abs(age - in[i].age) > ageTol) return false;
  }
  return true;
}

}  // namespace

int SimplifyTrail(const TrailPoint* in, int n, float tolerance, float ageTolerance,
                  TrailPoint* out) {
  if (n <= 2) {
    std::copy(in, in + n, out);
    return n;
  }
  const float tol2 = tolerance * tolerance;
  int m = 0;
  int kept = 0;
  out[m++] = in[0];
  // From the last kept point, reach as far as one straight piece covers.
  int reach = kept + 1;
  while (reach + 1 < n) {
    if (Covers(in, kept, reach + 1, tol2, ageTolerance)) {
      ++reach;
    } else {
      out[m++] = in[reach];
      kept = reach;
      reach = kept + 1;
    }
  }
  out[m++] = in[n - 1];
  return m;
}

}  // namespace md
