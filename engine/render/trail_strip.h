#pragma once
// The points a trail's ribbon is drawn through. A trail takes a point every
// frame, so a ball falling straight leaves a dozen points on one line; the
// ribbon only needs the ones where it bends or where its fade stops running
// evenly along it. Fewer points are fewer, longer quads, which a software
// rasteriser sets up far faster than many short ones, for the same pixels.
#include <glm/glm.hpp>

namespace md {

struct TrailPoint {
  glm::vec3 pos;
  float age;  // seconds since the point was taken; 0 at the head
};

// Copies into `out` (room for `n`) the first and last of the `n` points and
// every point in between that the straight piece between its kept
// neighbours would miss by more than `tolerance` (world units), or whose age
// differs by more than `ageTolerance` from the age read off that piece at
// its place. Returns how many were kept.
int SimplifyTrail(const TrailPoint* in, int n, float tolerance, float ageTolerance,
                  TrailPoint* out);

}  // namespace md
