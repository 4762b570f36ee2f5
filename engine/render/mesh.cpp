#include "engine/render/mesh.h"

#include "engine/core/scene.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace md {

namespace {

constexpr float kPi = glm::pi<float>();

// Appends triangles; flat faces get their own vertices so edges stay sharp.
class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& m) : m_(m) {}
  uint32_t Vert(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    m_.vertices.push_back(Vertex{p, n, uv});
    return uint32_t(m_.vertices.size() - 1);
  }
  void Tri(uint32_t a, uint32_t b, uint32_t c) {
    m_.indices.insert(m_.indices.end(), {a, b, c});
  }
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
        const uint32_t a = first + uint32_t(r * cols + c), b = a + 1, d = a + uint32_t(cols), e = d + 1;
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

void UvSphere(Mesh& m, float radius, int segments, int rings, const std::function<float(glm::vec3)>& bump = {}) {
  MeshBuilder b(m);
  const uint32_t first = uint32_t(m.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / rings;
    const float phi = v * kPi;
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / segments;
      const float th = u * 2 * kPi;
      glm::vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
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
    const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (auto& v : m.vertices) {
    const float l = glm::length(v.normal);
    v.normal = l > 1e-12f ? v.normal / l : glm::vec3(0, 1, 0);
  }
}

// Seam vertices of a UV sphere share positions; average their normals.
void WeldNormals(Mesh& m) {
  std::map<std::tuple<int, int, int>, glm::vec3> sum;
  auto key = [](const glm::vec3& p) {
    return std::make_tuple(int(std::lround(p.x * 1e4f)), int(std::lround(p.y * 1e4f)), int(std::lround(p.z * 1e4f)));
  };
  for (auto& v : m.vertices) sum[key(v.position)] += v.normal;
  for (auto& v : m.vertices) v.normal = glm::normalize(sum[key(v.position)]);
}

void Box(Mesh& m, const glm::vec3& size, const glm::vec3& center = glm::vec3(0)) {
  MeshBuilder b(m);
  const glm::vec3 h = size * 0.5f;
  auto P = [&](float x, float y, float z) { return center + glm::vec3(x * h.x, y * h.y, z * h.z); };
  b.Quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), {0, 0, 1});      // +z
  b.Quad(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), {0, 0, -1});  // -z
  b.Quad(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), {1, 0, 0});       // +x
  b.Quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), {-1, 0, 0});  // -x
  b.Quad(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), {0, 1, 0});       // +y
  b.Quad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), {0, -1, 0});  // -y
}

// A box with rounded edges: each face is a grid whose outer rows bend around
// the edges (points pushed onto spheres about the inner box).
void RoundedBox(Mesh& m, const glm::vec3& size, float radius, int bend = 3, const glm::vec3& center = glm::vec3(0)) {
  const glm::vec3 h = size * 0.5f;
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

void Cylinder(Mesh& m, float radius, float height, int seg, int axis /*0 x, 1 y, 2 z*/, bool caps = true) {
  MeshBuilder b(m);
  auto P = [&](float a, float t) {
    // t along the axis in [-h/2, h/2]
    glm::vec3 p;
    const float c = std::cos(a) * radius, s = std::sin(a) * radius;
    if (axis == 1) p = {c, t, s};
    else if (axis == 2) p = {c, s, t};
    else p = {t, c, s};
    return p;
  };
  auto N = [&](float a) {
    glm::vec3 p = P(a, 0);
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
      const uint32_t c = b.Vert(ax * t, n, {0.5f, 0.5f});
      for (int s = 0; s <= seg; ++s) {
        const float a = 2 * kPi * s / seg;
        b.Vert(P(a, t), n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
      }
      for (int s = 0; s < seg; ++s) b.Tri(c, c + 1 + uint32_t(s), c + 2 + uint32_t(s));
    }
  }
  b.OrientOutwards(glm::vec3(0));
}

void Cup(Mesh& m, const glm::vec3& size, float wall, float radius, bool openFront) {
  const glm::vec3 h = size * 0.5f;
  const float w = std::clamp(wall, 0.01f, std::min(h.x, h.z));
  const float r = std::min(radius, w * 0.49f);
  Mesh part;
  auto add = [&](const glm::vec3& s, const glm::vec3& c) {
    part.vertices.clear();
    part.indices.clear();
    RoundedBox(part, s, r, 2);
    MeshBuilder(m).Append(part, c);
  };
  add({size.x, w, size.z}, {0, -h.y + w * 0.5f, 0});                          // bottom
  add({w, size.y, size.z}, {-h.x + w * 0.5f, 0, 0});                          // left
  add({w, size.y, size.z}, {h.x - w * 0.5f, 0, 0});                           // right
  if (!openFront) add({size.x - 2 * w, size.y - w, w}, {0, w * 0.5f, -h.z + w * 0.5f});  // front
  add({size.x - 2 * w, size.y - w, w}, {0, w * 0.5f, h.z - w * 0.5f});        // back
}

// A disc of radius 0.5 and thickness 0.14 facing the camera (axis z).
void Coin(Mesh& m, int seg) { Cylinder(m, 0.5f, 0.14f, seg, 2, true); }

// A cut gem: a flat table, a crown and a pointed pavilion, flat shaded.
void Gem(Mesh& m) {
  MeshBuilder b(m);
  const int n = 8;
  const float rTable = 0.28f, rGirdle = 0.5f, yTable = 0.22f, yGirdle = 0.02f, yTip = -0.45f;
  auto ring = [&](float r, float y, int i, float off) {
    const float a = 2 * kPi * (i + off) / n;
    return glm::vec3(std::cos(a) * r, y, std::sin(a) * r);
  };
  for (int i = 0; i < n; ++i) {
    const glm::vec3 t0 = ring(rTable, yTable, i, 0.5f), t1 = ring(rTable, yTable, i + 1, 0.5f);
    const glm::vec3 g0 = ring(rGirdle, yGirdle, i, 0), g1 = ring(rGirdle, yGirdle, i + 1, 0);
    b.FlatTri({0, yTable, 0}, t0, t1);
    b.FlatTri(t0, g1, t1);
    b.FlatTri(t0, g0, g1);
    b.FlatTri(g0, {0, yTip, 0}, g1);
  }
  b.OrientOutwards(glm::vec3(0, 0.0f, 0));
  // The gem stands upright facing the camera: turn its axis from y to z a bit.
  for (auto& v : m.vertices) {
    const float c = std::cos(-0.5f), s = std::sin(-0.5f);
    auto rot = [&](glm::vec3 p) { return glm::vec3(p.x, c * p.y - s * p.z, s * p.y + c * p.z); };
    v.position = rot(v.position);
    v.normal = rot(v.normal);
  }
}

// A five-pointed star facing the camera, with raised centres on both faces.
void Star(Mesh& m) {
  MeshBuilder b(m);
  const float rOut = 0.5f, rIn = 0.22f, depth = 0.12f, bulge = 0.16f;
  std::vector<glm::vec3> rim;
  for (int i = 0; i < 10; ++i) {
    const float a = kPi / 2 + 2 * kPi * i / 10;
    const float r = (i % 2) ? rIn : rOut;
    rim.push_back({std::cos(a) * r, std::sin(a) * r, 0});
  }
  for (int side = 0; side < 2; ++side) {
    const float z = side ? depth : -depth, zc = side ? bulge + depth : -(bulge + depth);
    for (int i = 0; i < 10; ++i) {
      const glm::vec3 a = rim[i] + glm::vec3(0, 0, z), c = rim[(i + 1) % 10] + glm::vec3(0, 0, z);
      b.FlatTri({0, 0, zc}, a, c);
    }
  }
  for (int i = 0; i < 10; ++i) {
    const glm::vec3 a = rim[i], c = rim[(i + 1) % 10];
    b.Quad(a + glm::vec3(0, 0, -depth), c + glm::vec3(0, 0, -depth), c + glm::vec3(0, 0, depth),
           a + glm::vec3(0, 0, depth), glm::normalize(glm::cross(c - a, glm::vec3(0, 0, 1))));
  }
  b.OrientOutwards(glm::vec3(0));
  // Side quads were given an outward normal; flat triangles follow their winding.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vertex& a = m.vertices[m.indices[t]];
    const Vertex& bb = m.vertices[m.indices[t + 1]];
    const Vertex& c = m.vertices[m.indices[t + 2]];
    const glm::vec3 n = glm::normalize(glm::cross(bb.position - a.position, c.position - a.position));
    a.normal = n;
    m.vertices[m.indices[t + 1]].normal = n;
    m.vertices[m.indices[t + 2]].normal = n;
  }
}

// A wrapped sweet: a round body with two flared wrapper ends along x (the
// wrapper is seen from both sides).
void Candy(Mesh& m, int seg) {
  UvSphere(m, 0.3f, seg, std::max(4, seg * 5 / 7));
  MeshBuilder b(m);
  b.OrientOutwards(glm::vec3(0));
  const int wrap = std::max(4, seg * 5 / 7);
  for (int side = 0; side < 2; ++side) {
    const float sx = side ? 1.f : -1.f;
    for (int s = 0; s < wrap; ++s) {
      const float a0 = 2 * kPi * s / wrap, a1 = 2 * kPi * (s + 1) / wrap;
      const glm::vec3 apex(sx * 0.24f, 0, 0);
      auto at = [&](float a, int i) {
        const float r = 0.2f + 0.04f * ((i % 2) ? 1.f : -1.f);
        return glm::vec3(sx * 0.5f, std::cos(a) * r, std::sin(a) * r);
      };
      b.FlatTri(apex, at(a0, s), at(a1, s + 1));
      b.FlatTri(apex, at(a1, s + 1), at(a0, s));
    }
  }
}

void Torus(Mesh& m, float ring, float tube, int seg, int sides) {
  MeshBuilder b(m);
  const uint32_t first = uint32_t(m.vertices.size());
  for (int i = 0; i <= seg; ++i) {
    const float u = 2 * kPi * i / seg;
    const glm::vec3 c(std::cos(u) * ring, 0, std::sin(u) * ring);
    for (int j = 0; j <= sides; ++j) {
      const float v = 2 * kPi * j / sides;
      const glm::vec3 n = glm::vec3(std::cos(u) * std::cos(v), std::sin(v), std::sin(u) * std::cos(v));
      b.Vert(c + n * tube, n, {float(i) / seg, float(j) / sides});
    }
  }
  b.Grid(first, seg + 1, sides + 1);
  // Orient each triangle along its vertex normals.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vertex& a = m.vertices[m.indices[t]];
    const Vertex& bb = m.vertices[m.indices[t + 1]];
    const Vertex& c = m.vertices[m.indices[t + 2]];
    if (glm::dot(glm::cross(bb.position - a.position, c.position - a.position), a.normal) < 0)
      std::swap(m.indices[t + 1], m.indices[t + 2]);
  }
}

void Cone(Mesh& m, float radius, float height, int seg) {
  MeshBuilder b(m);
  const glm::vec3 tip(0, height * 0.5f, 0), base(0, -height * 0.5f, 0);
  for (int s = 0; s < seg; ++s) {
    const float a0 = 2 * kPi * s / seg, a1 = 2 * kPi * (s + 1) / seg;
    const glm::vec3 p0 = base + glm::vec3(std::cos(a0), 0, std::sin(a0)) * radius;
    const glm::vec3 p1 = base + glm::vec3(std::cos(a1), 0, std::sin(a1)) * radius;
    b.FlatTri(tip, p0, p1);
    b.FlatTri(base, p1, p0);
  }
  b.OrientOutwards(glm::vec3(0));
}

// A ramp: a box cut along its diagonal, high at -x.
void Wedge(Mesh& m) {
  MeshBuilder b(m);
  const glm::vec3 A(-0.5f, -0.5f, -0.5f), B(0.5f, -0.5f, -0.5f), C(-0.5f, 0.5f, -0.5f);
  const glm::vec3 D(-0.5f, -0.5f, 0.5f), E(0.5f, -0.5f, 0.5f), F(-0.5f, 0.5f, 0.5f);
  b.FlatTri(A, B, C);
  b.FlatTri(D, F, E);
  b.FlatTri(A, D, E);
  b.FlatTri(A, E, B);
  b.FlatTri(A, C, F);
  b.FlatTri(A, F, D);
  b.FlatTri(B, E, F);
  b.FlatTri(B, F, C);
  b.OrientOutwards(glm::vec3(-0.17f, -0.17f, 0));
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const glm::vec3 n = glm::normalize(glm::cross(m.vertices[m.indices[t + 1]].position - m.vertices[m.indices[t]].position,
                                                  m.vertices[m.indices[t + 2]].position - m.vertices[m.indices[t]].position));
    for (int k = 0; k < 3; ++k) m.vertices[m.indices[t + k]].normal = n;
  }
}

// Popcorn: a sphere with smooth lumps in fixed directions.
float PopcornBump(const glm::vec3& n) {
  static const std::vector<glm::vec3> dirs = [] {
    std::vector<glm::vec3> d;
    const int count = 9;
    const float golden = kPi * (3.f - std::sqrt(5.f));
    for (int i = 0; i < count; ++i) {
      const float y = 1 - 2 * (i + 0.5f) / count, r = std::sqrt(1 - y * y), a = golden * i;
      d.push_back({std::cos(a) * r, y, std::sin(a) * r});
    }
    return d;
  }();
  float s = 0;
  for (auto& d : dirs) s = std::max(s, std::pow(std::max(0.f, glm::dot(n, d)), 6.f));
  return 0.82f + 0.26f * s;
}

}  // namespace

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    boundsCenter = glm::vec3(0);
    boundsRadius = 0;
    return;
  }
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (auto& v : vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  boundsCenter = (lo + hi) * 0.5f;
  float r2 = 0;
  for (auto& v : vertices) r2 = std::max(r2, glm::dot(v.position - boundsCenter, v.position - boundsCenter));
  boundsRadius = std::sqrt(r2);
}

const std::vector<std::string>& BuiltInMeshNames() {
  static const std::vector<std::string> names = {"Sphere", "Box",   "RoundedBox", "Cup",  "Cylinder", "Quad",
                                                 "Plane",  "Popcorn", "Coin",     "Gem",  "Star",     "Candy",
                                                 "Torus",  "Cone",  "Wedge"};
  return names;
}

std::unique_ptr<Mesh> GenerateMesh(const std::string& name, const MeshShape& s) {
  auto m = std::make_unique<Mesh>(name);
  const std::string& k = s.shape;
  auto seg = [&](int d) { return s.segments > 0 ? s.segments : d; };
  if (k == "Sphere") {
    UvSphere(*m, 0.5f * s.size.x, seg(16), std::max(4, seg(16) * 3 / 4));
    WeldNormals(*m);
    MeshBuilder(*m).OrientOutwards(glm::vec3(0));
    m->sphereImpostor = s.size == glm::vec3(1);
  } else if (k == "Box") {
    Box(*m, s.size);
  } else if (k == "RoundedBox") {
    RoundedBox(*m, s.size, s.radius, seg(3));
  } else if (k == "Cup") {
    Cup(*m, s.size, s.wall, s.radius, s.openFront);
  } else if (k == "Cylinder") {
    Cylinder(*m, 0.5f * s.size.x, s.size.y, seg(24), 1);
  } else if (k == "Quad") {
    MeshBuilder(*m).Quad({-0.5f * s.size.x, -0.5f * s.size.y, 0}, {-0.5f * s.size.x, 0.5f * s.size.y, 0},
                         {0.5f * s.size.x, 0.5f * s.size.y, 0}, {0.5f * s.size.x, -0.5f * s.size.y, 0}, {0, 0, -1});
    // uv: x right, y up
    m->vertices[0].uv = {0, 0};
    m->vertices[1].uv = {0, 1};
    m->vertices[2].uv = {1, 1};
    m->vertices[3].uv = {1, 0};
  } else if (k == "Plane") {
    const float hx = 5 * s.size.x, hz = 5 * s.size.z;
    MeshBuilder(*m).Quad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}, {0, 1, 0});
  } else if (k == "Popcorn") {
    UvSphere(*m, 0.5f, seg(14), std::max(4, seg(14) * 5 / 7), PopcornBump);
    MeshBuilder(*m).OrientOutwards(glm::vec3(0));
    RecomputeNormals(*m);
    WeldNormals(*m);
  } else if (k == "Coin") {
    Coin(*m, seg(20));
  } else if (k == "Gem") {
    Gem(*m);
  } else if (k == "Star") {
    Star(*m);
  } else if (k == "Candy") {
    Candy(*m, seg(14));
  } else if (k == "Torus") {
    Torus(*m, 0.4f, std::max(0.01f, s.radius), seg(24), 8);
  } else if (k == "Cone") {
    Cone(*m, 0.5f, 1.f, seg(16));
  } else if (k == "Wedge") {
    Wedge(*m);
  } else {
    return nullptr;
  }
  // Sized variants scale the unit shapes that have no size parameter.
  if (k == "Gem" || k == "Star" || k == "Candy" || k == "Coin" || k == "Popcorn" || k == "Cone" || k == "Wedge") {
    if (s.size != glm::vec3(1)) {
      for (auto& v : m->vertices) {
        v.position *= s.size;
        v.normal = glm::normalize(v.normal / s.size);
      }
    }
  }
  m->RecalculateBounds();
  return m;
}

MeshLibrary& MeshLibrary::Get() {
  static MeshLibrary lib;
  return lib;
}

Mesh* MeshLibrary::Find(const std::string& name) {
  for (auto& m : meshes_) {
    if (m->name() == name) return m.get();
  }
  for (auto& n : BuiltInMeshNames()) {
    if (n == name) {
      MeshShape s;
      s.shape = name;
      if (name == "Torus") s.radius = 0.1f;
      meshes_.push_back(GenerateMesh(name, s));
      Mesh* m = meshes_.back().get();
      // The ball skins get a coarse version for when they are small.
      if (name == "Popcorn" || name == "Candy" || name == "Coin") {
        s.segments = name == "Coin" ? 8 : 7;
        meshes_.push_back(GenerateMesh(name + "@lod", s));
        m->lod = meshes_.back().get();
      }
      return m;
    }
  }
  return nullptr;
}

Mesh* MeshLibrary::Define(const std::string& name, const MeshShape& shape) {
  std::unique_ptr<Mesh> fresh = GenerateMesh(name, shape);
  if (!fresh) return nullptr;
  for (auto& m : meshes_) {
    if (m->name() == name) {
      const uint32_t v = m->version;
      m->vertices = std::move(fresh->vertices);
      m->indices = std::move(fresh->indices);
      m->sphereImpostor = fresh->sphereImpostor;
      m->RecalculateBounds();
      m->version = v + 1;
      return m.get();
    }
  }
  meshes_.push_back(std::move(fresh));
  return meshes_.back().get();
}

Mesh* MeshLibrary::Create(const std::string& name) {
  meshes_.push_back(std::make_unique<Mesh>(name));
  return meshes_.back().get();
}

void MeshLibrary::ForEach(const std::function<void(Mesh&)>& fn) {
  for (auto& m : meshes_) fn(*m);
}

MeshShape ParseMeshShape(const nlohmann::json& j, const std::function<void(const std::string&)>& fail) {
  MeshShape s;
  if (!j.is_object()) fail("a mesh is an object {\"shape\": ..., \"size\": [x, y, z]}");
  for (auto& [k, v] : j.items()) {
    if (k == "shape") {
      if (!v.is_string()) fail("shape: expected a text");
      s.shape = v.get<std::string>();
      const auto& names = BuiltInMeshNames();
      if (std::find(names.begin(), names.end(), s.shape) == names.end())
        fail("shape: unknown shape '" + s.shape + "'");
    } else if (k == "size") {
      if (!v.is_array() || v.size() != 3) fail("size: expected [x, y, z]");
      for (int i = 0; i < 3; ++i) {
        if (!v[size_t(i)].is_number() || v[size_t(i)].get<float>() <= 0) fail("size: expected three positive numbers");
        s.size[i] = v[size_t(i)].get<float>();
      }
    } else if (k == "radius" || k == "wall") {
      if (!v.is_number() || v.get<float>() < 0) fail(k + ": expected a number >= 0");
      (k == "radius" ? s.radius : s.wall) = v.get<float>();
    } else if (k == "openFront") {
      if (!v.is_boolean()) fail("openFront: expected true or false");
      s.openFront = v.get<bool>();
    } else if (k == "segments") {
      if (!v.is_number_integer() || v.get<int>() < 3 || v.get<int>() > 128) fail("segments: expected 3 to 128");
      s.segments = v.get<int>();
    } else {
      fail("unknown key '" + k + "' (shape, size, radius, wall, segments, openFront)");
    }
  }
  return s;
}

namespace {

const nlohmann::json* SectionEntry(const json& doc, const char* section, const std::string& name) {
  if (!doc.is_object() || !doc.contains(section)) return nullptr;
  const json& s = doc[section];
  if (!s.is_object() || !s.contains(name)) return nullptr;
  return &s[name];
}

struct MeshSectionRegistrar {
  MeshSectionRegistrar() {
    SceneSection s;
    s.validate = [](const json& j, const std::string& file) {
      if (!j.is_object()) throw SceneError(file + ": meshes: expected an object of named meshes");
      for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& name = it.key();
        ParseMeshShape(it.value(), [&](const std::string& what) { throw SceneError(file + ": meshes." + name + ": " + what); });
      }
    };
    s.apply = [](const json& j) {
      for (auto& [name, def] : j.items()) MeshLibrary::Get().Define(name, ParseMeshShape(def, [](const std::string&) {}));
    };
    RegisterSceneSection("meshes", std::move(s));
  }
} meshSectionRegistrar;

}  // namespace

void FieldCodec<Mesh*>::Read(const json& j, Mesh*& out, FieldContext& ctx) {
  if (j.is_null()) {
    out = nullptr;
    return;
  }
  if (!j.is_string()) ctx.Fail("expected a mesh name");
  const std::string name = j.get<std::string>();
  const json* def = SectionEntry(ctx.document(), "meshes", name);
  const auto& builtIn = BuiltInMeshNames();
  const bool known = def || std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end();
  if (!known) ctx.Fail("unknown mesh '" + name + "' (not built in, not in the scene's \"meshes\")");
  if (ctx.validating()) {
    out = nullptr;
    return;
  }
  if (def) {
    Mesh* m = nullptr;
    MeshLibrary::Get().ForEach([&](Mesh& x) {
      if (x.name() == name) m = &x;
    });
    out = m ? m : MeshLibrary::Get().Define(name, ParseMeshShape(*def, [](const std::string&) {}));
  } else {
    out = MeshLibrary::Get().Find(name);
  }
}

}  // namespace md
