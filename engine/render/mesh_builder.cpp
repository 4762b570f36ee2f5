/*
 * Appends spheres, boxes, rounded boxes and cylinders to a Mesh as vertices and index triples. The
 * curved shapes note the vertex count, push a grid row by row and then let Grid index it, so push
 * order and the row and column counts must agree. The rounded box and the cylinder end with
 * OrientOutwards, which walks the mesh's whole index list, including triangles added earlier. For
 * a displaced surface RecomputeNormals goes first, since WeldNormals averages the normals it
 * finds.
 */
#include "engine/render/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <map>
#include <tuple>

namespace md::meshgen {

namespace {
constexpr float kPi = glm::pi<float>();
}  // namespace

// Rows run from the top pole to the bottom one, and the first column is repeated at the end so
// that u can reach 1 at the seam. With 4 segments and 2 rings that is 3 rows of 5, or 15 vertices.
// Both counts are divisors and must be positive. Grid's winding already faces outwards here.
void UvSphere(Mesh& m, float radius, int segments, int rings,
              const std::function<float(glm::vec3)>& bump) {
  MeshBuilder b(m);
  const uint32_t first = uint32_t(m.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / rings;
    const float phi = v * kPi;
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / segments;
      const float th = u * 2 * kPi;
      glm::vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      // The bump moves the point only; the normal stays that of the round sphere until
      // RecomputeNormals replaces it.
      const float rr = bump ? radius * bump(n) : radius;
      b.Vert(n * rr, n, {u, 1 - v});
    }
  }
  b.Grid(first, rings + 1, segments + 1);
}

// Smooth normals from the triangles (for displaced shapes).
void RecomputeNormals(Mesh& m) {
  for (auto& v : m.vertices) v.normal = glm::vec3(0);
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vertex& a = m.vertices[m.indices[t]];
    Vertex& b = m.vertices[m.indices[t + 1]];
    Vertex& c = m.vertices[m.indices[t + 2]];
    // Left unnormalised: its length is twice the triangle's area, so large triangles weigh more in
    // the sum.
    const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (auto& v : m.vertices) {
    const float l = glm::length(v.normal);
    // A vertex that no triangle uses, or whose sum cancels out, gets the up vector instead of a
    // division by zero.
    v.normal = l > 1e-12f ? v.normal / l : glm::vec3(0, 1, 0);
  }
}

// Seam vertices of a UV sphere share positions; average their normals.
void WeldNormals(Mesh& m) {
  // Positions are matched after rounding to 1/10000 of a unit, so 0.5 and 0.50001 share the key
  // 5000. Sharp edges with doubled vertices are smoothed as well.
  std::map<std::tuple<int, int, int>, glm::vec3> sum;
  auto key = [](const glm::vec3& p) {
    return std::make_tuple(int(std::lround(p.x * 1e4f)), int(std::lround(p.y * 1e4f)),
                           int(std::lround(p.z * 1e4f)));
  };
  for (auto& v : m.vertices) sum[key(v.position)] += v.normal;
  for (auto& v : m.vertices) v.normal = glm::normalize(sum[key(v.position)]);
}

// Corners are given as signs and listed counter-clockwise about each normal, so no orientation
// pass is needed. Four vertices per face, 24 in all, keep the edges sharp.
void Box(Mesh& m, const glm::vec3& size, const glm::vec3& center) {
  MeshBuilder b(m);
  const glm::vec3 h = size * 0.5f;
  auto P = [&](float x, float y, float z) { return center + glm::vec3(x * h.x, y * h.y, z * h.z); };
  b.Quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), {0, 0, 1});       // +z
  b.Quad(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), {0, 0, -1});  // -z
  b.Quad(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), {1, 0, 0});       // +x
  b.Quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), {-1, 0, 0});  // -x
  b.Quad(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), {0, 1, 0});       // +y
  b.Quad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), {0, -1, 0});  // -y
}

// A box with rounded edges: each face is a grid whose outer rows bend around
// the edges (points pushed onto spheres about the inner box).
void RoundedBox(Mesh& m, const glm::vec3& size, float radius, int bend, const glm::vec3& center) {
  const glm::vec3 h = size * 0.5f;
  // Staying just under the smallest half-size keeps the inner box from collapsing: size (1, 0.2,
  // 1) with radius 0.5 gives 0.0999.
  const float r = std::clamp(radius, 0.f, std::min({h.x, h.y, h.z}) * 0.999f);
  if (r <= 1e-4f) {
    Box(m, size, center);
    return;
  }
  const glm::vec3 inner = h - glm::vec3(r);
  MeshBuilder b(m);
  // Grid coordinates along one face axis of half-size `hh`.
  auto coords = [&](float hh, float in) {
    std::vector<float> c;
    // For hh 0.5, in 0.4 and bend 2 this yields -0.5, -0.45, -0.4, 0.4, 0.45, 0.5. As a divisor,
    // bend must be at least 1.
    for (int i = 0; i <= bend; ++i) c.push_back(-hh + (hh - in) * float(i) / bend);
    for (int i = bend; i >= 0; --i) c.push_back(hh - (hh - in) * float(i) / bend);
    // The two middle points (-in, in) are both present; nothing between.
    return c;
  };
  struct Face {
    int axis;  // normal axis
    float sign;
  };
  const Face faces[] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
  for (const Face& f : faces) {
    // The cyclic choice makes Grid's triangles face along the positive axis, so those of the three
    // negative faces are turned by OrientOutwards.
    const int ua = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
    const std::vector<float> us = coords(h[ua], inner[ua]);
    const std::vector<float> vs = coords(h[va], inner[va]);
    const uint32_t first = uint32_t(m.vertices.size());
    for (size_t j = 0; j < vs.size(); ++j) {
      for (size_t i = 0; i < us.size(); ++i) {
        glm::vec3 p(0);
        p[f.axis] = f.sign * h[f.axis];
        p[ua] = us[i];
        p[va] = vs[j];
        // The nearest inner-box point is the centre of the rounding. With unit size and r 0.1,
        // (0.5, 0.5, 0.4) clamps to (0.4, 0.4, 0.4) and lands at about (0.471, 0.471, 0.4).
        // Neighbouring faces reach the same points and normals along their shared edge.
        const glm::vec3 q = glm::clamp(p, -inner, inner);
        glm::vec3 n = p - q;
        const float l = glm::length(n);
        n = l > 1e-9f ? n / l : glm::vec3(0);
        const glm::vec3 pos = q + n * r;
        const glm::vec2 uv((us[i] / h[ua]) * 0.5f + 0.5f, (vs[j] / h[va]) * 0.5f + 0.5f);
        b.Vert(center + pos, n, uv);
      }
    }
    b.Grid(first, int(vs.size()), int(us.size()));
  }
  // Every triangle of a rounded box faces away from its centre.
  b.OrientOutwards(center);
}

void Cylinder(Mesh& m, float radius, float height, int seg, int axis, bool caps) {
  MeshBuilder b(m);
  auto P = [&](float a, float t) {
    // t along the axis in [-h/2, h/2]
    glm::vec3 p;
    const float c = std::cos(a) * radius, s = std::sin(a) * radius;
    if (axis == 1)
      p = {c, t, s};
    else if (axis == 2)
      p = {c, s, t};
    else
      p = {t, c, s};
    return p;
  };
  auto N = [&](float a) {
    glm::vec3 p = P(a, 0);
    // The direction comes from a point on the wall, so the radius must not be zero.
    return glm::normalize(p);
  };
  glm::vec3 ax(0);
  ax[axis] = 1;
  const float hh = height * 0.5f;
  const uint32_t first = uint32_t(m.vertices.size());
  for (int row = 0; row < 2; ++row) {
    for (int s = 0; s <= seg; ++s) {
      const float a = 2 * kPi * s / seg;
      b.Vert(P(a, row ? hh : -hh), N(a), {float(s) / seg, float(row)});
    }
  }
  b.Grid(first, 2, seg + 1);
  if (caps) {
    for (int side = 0; side < 2; ++side) {
      const float t = side ? hh : -hh;
      const glm::vec3 n = ax * (side ? 1.f : -1.f);
      // The rim must follow its centre directly, because the fan finds it at c + 1 onwards. Rim
      // points are not shared with the wall, whose normals differ.
      const uint32_t c = b.Vert(ax * t, n, {0.5f, 0.5f});
      for (int s = 0; s <= seg; ++s) {
        const float a = 2 * kPi * s / seg;
        b.Vert(P(a, t), n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
      }
      for (int s = 0; s < seg; ++s) b.Tri(c, c + 1 + uint32_t(s), c + 2 + uint32_t(s));
    }
  }
  // Both fans turn the same way, so one cap would otherwise face inwards.
  b.OrientOutwards(glm::vec3(0));
}

}  // namespace md::meshgen
