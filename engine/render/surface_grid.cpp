/*
 * Marks which cells of a box-shaped grid a mesh's triangles pass through, then answers box queries
 * from those marks. The constructor does the costly work once, sampling points over the triangles.
 * Touches turns a box into a range of cells with the same origin and cell size and stops at the
 * first marked one. A mesh without a full triangle leaves the grid empty, and an empty grid
 * touches nothing.
 */
#include "engine/render/surface_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh.h"

namespace md {

SurfaceGrid::SurfaceGrid(const Mesh& mesh) {
  if (mesh.vertices.empty() || mesh.indices.size() < 3) return;
  glm::vec3 lo(mesh.vertices[0].position), hi = lo;
  for (const Vertex& v : mesh.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  // Cells about as wide along each axis, at most kCells along the longest;
  // a flat side gets one cell.
  const glm::vec3 ext = glm::max(hi - lo, glm::vec3(1e-4f));
  // Extents of 8, 4 and 1 give a side of 0.5 and so 16, 8 and 2 cells.
  const float side = std::max({ext.x, ext.y, ext.z}) / float(kCells);
  for (int a = 0; a < 3; ++a) n_[a] = std::clamp(int(std::ceil(ext[a] / side)), 1, kCells);
  cell_ = ext / glm::vec3(n_);
  origin_ = lo;
  cells_.assign(size_t(n_.x) * size_t(n_.y) * size_t(n_.z), 0);
  const float step = 0.5f * std::min({cell_.x, cell_.y, cell_.z});
  auto mark = [&](const glm::vec3& p) {
    glm::ivec3 c = glm::ivec3(glm::floor((p - origin_) / cell_));
    // A point on the upper bound floors to n_, one past the last cell.
    c = glm::clamp(c, glm::ivec3(0), n_ - 1);
    cells_[size_t((c.z * n_.y + c.y) * n_.x + c.x)] = 1;
  };
  // Points over each triangle at most half a cell apart mark the cells it
  // passes through.
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const glm::vec3 a = mesh.vertices[mesh.indices[t]].position;
    const glm::vec3 b = mesh.vertices[mesh.indices[t + 1]].position;
    const glm::vec3 c = mesh.vertices[mesh.indices[t + 2]].position;
    const float longest = std::max({glm::length(b - a), glm::length(c - a), glm::length(c - b)});
    // A flat mesh makes the step tiny; the cap of 64 limits a triangle to 2145 points.
    const int k = std::clamp(int(std::ceil(longest / step)), 1, 4 * kCells);
    for (int i = 0; i <= k; ++i) {
      for (int j = 0; i + j <= k; ++j) {
        const float u = float(i) / float(k), v = float(j) / float(k);
        mark(a + (b - a) * u + (c - a) * v);
      }
    }
  }
}

bool SurfaceGrid::Touches(const glm::vec3& lo, const glm::vec3& hi) const {
  if (cells_.empty()) return false;
  const glm::vec3 end = origin_ + cell_ * glm::vec3(n_);
  // Must come before the clamping below, which would pull a distant box onto a border cell.
  if (glm::any(glm::lessThan(hi, origin_)) || glm::any(glm::greaterThan(lo, end))) return false;
  const glm::ivec3 a =
      glm::clamp(glm::ivec3(glm::floor((lo - origin_) / cell_)), glm::ivec3(0), n_ - 1);
  const glm::ivec3 b =
      glm::clamp(glm::ivec3(glm::floor((hi - origin_) / cell_)), glm::ivec3(0), n_ - 1);
  for (int z = a.z; z <= b.z; ++z) {
    for (int y = a.y; y <= b.y; ++y) {
      for (int x = a.x; x <= b.x; ++x) {
        if (Marked(x, y, z)) return true;
      }
    }
  }
  return false;
}

}  // namespace md
