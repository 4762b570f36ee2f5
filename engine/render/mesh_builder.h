#pragma once
// Building blocks for meshes made by code: a triangle appender and the common
// primitives. Shapes registered by the layers above (RegisterMeshShape) are
// built from these.
#include <functional>
#include <glm/glm.hpp>

#include "engine/render/mesh.h"

namespace md::meshgen {

// Appends triangles; flat faces get their own vertices so edges stay sharp.
class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& m) : m_(m) {}
  uint32_t Vert(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    m_.vertices.push_back(Vertex{p, n, uv});
    return uint32_t(m_.vertices.size() - 1);
  }
  void Tri(uint32_t a, uint32_t b, uint32_t c) { m_.indices.insert(m_.indices.end(), {a, b, c}); }
  // A flat triangle whose normal follows the winding.
  void FlatTri(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
    const uint32_t i = Vert(a, n, {0, 0});
    Vert(b, n, {1, 0});
    Vert(c, n, {1, 1});
    Tri(i, i + 1, i + 2);
  }
  // Quad a b c d, counter-clockwise about the normal.
  void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
            const glm::vec3& n) {
    const uint32_t i = Vert(a, n, {0, 0});
    Vert(b, n, {1, 0});
    Vert(c, n, {1, 1});
    Vert(d, n, {0, 1});
    Tri(i, i + 1, i + 2);
    Tri(i, i + 2, i + 3);
  }
  // Vertices laid out as rows x cols; quads between them.
  void Grid(uint32_t first, int rows, int cols) {
    for (int r = 0; r + 1 < rows; ++r) {
      for (int c = 0; c + 1 < cols; ++c) {
        const uint32_t a = first + uint32_t(r * cols + c), b = a + 1, d = a + uint32_t(cols),
                       e = d + 1;
        Tri(a, b, e);
        Tri(a, e, d);
      }
    }
  }
  // Makes every triangle turn counter-clockwise about the outward direction
  // (from `center`), for closed convex-ish shapes built without care.
  void OrientOutwards(const glm::vec3& center) {
    for (size_t t = 0; t + 2 < m_.indices.size(); t += 3) {
      const glm::vec3& a = m_.vertices[m_.indices[t]].position;
      const glm::vec3& b = m_.vertices[m_.indices[t + 1]].position;
      const glm::vec3& c = m_.vertices[m_.indices[t + 2]].position;
      if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.f - center) < 0)
        std::swap(m_.indices[t + 1], m_.indices[t + 2]);
    }
  }
  void Append(const Mesh& o, const glm::vec3& offset) {
    const uint32_t base = uint32_t(m_.vertices.size());
    for (auto v : o.vertices) {
      v.position += offset;
      m_.vertices.push_back(v);
    }
    for (uint32_t i : o.indices) m_.indices.push_back(base + i);
  }

 private:
  Mesh& m_;
};

// A UV sphere; `bump` scales the radius along each direction (lumpy shapes).
void UvSphere(Mesh& m, float radius, int segments, int rings,
              const std::function<float(glm::vec3)>& bump = {});
// Smooth normals from the triangles (for displaced shapes).
void RecomputeNormals(Mesh& m);
// Seam vertices of a UV sphere share positions; average their normals.
void WeldNormals(Mesh& m);
void Box(Mesh& m, const glm::vec3& size, const glm::vec3& center = glm::vec3(0));
// A box with rounded edges; `bend` rows of grid bend around each edge.
void RoundedBox(Mesh& m, const glm::vec3& size, float radius, int bend = 3,
                const glm::vec3& center = glm::vec3(0));
// A cylinder along `axis` (0 x, 1 y, 2 z), with or without its end caps.
void Cylinder(Mesh& m, float radius, float height, int seg, int axis, bool caps = true);

}  // namespace md::meshgen
