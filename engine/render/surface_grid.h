#pragma once
// Where a mesh's surface runs, as a coarse grid of cells over its bounds in
// its own space: a cell is marked when a triangle passes through it. The
// renderer asks it whether a ball may cross the surface (then the ball's
// depth is worked out per pixel) or keeps clear of it.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace md {

class Mesh;

class SurfaceGrid {
 public:
  static constexpr int kCells = 16;  // along each axis at most

  SurfaceGrid() = default;
  explicit SurfaceGrid(const Mesh& mesh);

  // Whether the box from `lo` to `hi` (the mesh's own space) meets a
  // marked cell.
  bool Touches(const glm::vec3& lo, const glm::vec3& hi) const;
  bool empty() const { return cells_.empty(); }

 private:
  bool Marked(int x, int y, int z) const { return cells_[size_t((z * n_.y + y) * n_.x + x)] != 0; }
  glm::vec3 origin_{0.f}, cell_{1.f};
  glm::ivec3 n_{0};
  std::vector<uint8_t> cells_;
};

}  // namespace md
