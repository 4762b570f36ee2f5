#pragma once
// Checks shared by the mesh tests of the engine and the game.
#include <gtest/gtest.h>

#include "engine/render/mesh.h"

namespace md::test {

// A closed shape of about unit size whose every triangle faces away from its
// centre (the renderer culls back faces: an inward triangle is a hole).
inline void ExpectClosedUnitShape(const Mesh* m) {
  ASSERT_NE(m, nullptr);
  ASSERT_GT(m->triangleCount(), 0);
  int inward = 0;
  for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
    const glm::vec3 a = m->vertices[m->indices[t]].position,
                    b = m->vertices[m->indices[t + 1]].position,
                    c = m->vertices[m->indices[t + 2]].position;
    const glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, n) < 1e-14f) continue;  // degenerate slivers at poles
    if (glm::dot(n, (a + b + c) / 3.f - m->boundsCenter) < 0) ++inward;
  }
  EXPECT_EQ(inward, 0);
  EXPECT_LE(m->boundsRadius, 0.9f) << "unit shapes fit a unit box";
}

}  // namespace md::test
