/*
 * Makes five ball shapes and three colour patterns from formulas and registers them with the
 * engine under string names. RegisterSkinLooks is the way in: it hands over one callback per name,
 * and each shape callback fills the Mesh it is given while each pattern callback returns the
 * colour of one texel. The solid shapes follow a common order: add triangles, turn them outwards
 * from the centre, then settle normals or pose. SkinMeshNames lists the shapes in skin order, with
 * "Sphere" in front, which is not registered here.
 */
#include "game/balls/skin_meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/render/mesh.h"
#include "engine/render/mesh_builder.h"
#include "engine/render/texture.h"

namespace md {

namespace {

constexpr float kPi = glm::pi<float>();

// A disc of radius 0.5 and thickness 0.14 facing the camera (axis z).
void Coin(Mesh& m, int seg) {
  meshgen::Cylinder(m, 0.5f, 0.14f, seg, 2, true);
}

// A cut gem: a flat table, a crown and a pointed pavilion, flat shaded.
void Gem(Mesh& m) {
  meshgen::MeshBuilder b(m);
  const int n = 8;
  const float rTable = 0.28f, rGirdle = 0.5f, yTable = 0.22f, yGirdle = 0.02f, yTip = -0.45f;
  auto ring = [&](float r, float y, int i, float off) {
    const float a = 2 * kPi * (i + off) / n;
    return glm::vec3(std::cos(a) * r, y, std::sin(a) * r);
  };
  // The table ring is turned half a step against the girdle, so the crown is a zigzag band: for i
  // = 0 the table corners lie at 22.5 and 67.5 degrees, the girdle corners at 0 and 45. At i + 1 =
  // 8 the angle is a full turn, so the ring closes without a modulo.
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
    // A turn of -0.5 rad (about 29 degrees) about x leans the table towards -z. Being a pure
    // rotation, it keeps the winding and the length of the normals, so it can follow the orienting
    // step.
    const float c = std::cos(-0.5f), s = std::sin(-0.5f);
    auto rot = [&](glm::vec3 p) { return glm::vec3(p.x, c * p.y - s * p.z, s * p.y + c * p.z); };
    v.position = rot(v.position);
    v.normal = rot(v.normal);
  }
}

// A five-pointed star facing the camera, with raised centres on both faces.
void Star(Mesh& m) {
  meshgen::MeshBuilder b(m);
  const float rOut = 0.5f, rIn = 0.22f, depth = 0.12f, bulge = 0.16f;
  std::vector<glm::vec3> rim;
  for (int i = 0; i < 10; ++i) {
    // Ten corners 36 degrees apart, starting straight up: even ones are tips at 0.5, odd ones
    // notches at 0.22.
    const float a = kPi / 2 + 2 * kPi * i / 10;
    const float r = (i % 2) ? rIn : rOut;
    rim.push_back({std::cos(a) * r, std::sin(a) * r, 0});
  }
  for (int side = 0; side < 2; ++side) {
    // The rim of each face lies at z = 0.12 either way and its centre at 0.28, as the bulge is
    // added to the depth.
    const float z = side ? depth : -depth, zc = side ? bulge + depth : -(bulge + depth);
    for (int i = 0; i < 10; ++i) {
      const glm::vec3 a = rim[i] + glm::vec3(0, 0, z), c = rim[(i + 1) % 10] + glm::vec3(0, 0, z);
      // Both faces list their corners in the same order, so one of them starts out wound inwards;
      // OrientOutwards below has to settle that.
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
    const glm::vec3 n =
        glm::normalize(glm::cross(bb.position - a.position, c.position - a.position));
    a.normal = n;
    m.vertices[m.indices[t + 1]].normal = n;
    m.vertices[m.indices[t + 2]].normal = n;
  }
}

// A wrapped sweet: a round body with two flared wrapper ends along x (the
// wrapper is seen from both sides).
void Candy(Mesh& m, int seg) {
  meshgen::UvSphere(m, 0.3f, seg, std::max(4, seg * 5 / 7));
  meshgen::MeshBuilder b(m);
  // Orient the body before the wrapper is added: the wrapper's triangles come in pairs of opposite
  // winding, and orienting those would turn both the same way and lose one side.
  b.OrientOutwards(glm::vec3(0));
  const int wrap = std::max(4, seg * 5 / 7);
  for (int side = 0; side < 2; ++side) {
    const float sx = side ? 1.f : -1.f;
    for (int s = 0; s < wrap; ++s) {
      const float a0 = 2 * kPi * s / wrap, a1 = 2 * kPi * (s + 1) / wrap;
      // The apex at 0.24 lies inside the body's radius of 0.3, which hides the point of the cone.
      const glm::vec3 apex(sx * 0.24f, 0, 0);
      auto at = [&](float a, int i) {
        // Pleats: the radius alternates between 0.16 for even corners and 0.24 for odd ones.
        const float r = 0.2f + 0.04f * ((i % 2) ? 1.f : -1.f);
        return glm::vec3(sx * 0.5f, std::cos(a) * r, std::sin(a) * r);
      };
      b.FlatTri(apex, at(a0, s), at(a1, s + 1));
      b.FlatTri(apex, at(a1, s + 1), at(a0, s));
    }
  }
}

// Popcorn: a sphere with smooth lumps in fixed directions.
float PopcornBump(const glm::vec3& n) {
  static const std::vector<glm::vec3> dirs = [] {
    std::vector<glm::vec3> d;
    const int count = 9;
    const float golden = kPi * (3.f - std::sqrt(5.f));
    for (int i = 0; i < count; ++i) {
      // Steps evenly in height, from 0.89 down to -0.89, while turning by the golden angle, which
      // spreads the nine lumps without rows or clusters.
      const float y = 1 - 2 * (i + 0.5f) / count, r = std::sqrt(1 - y * y), a = golden * i;
      d.push_back({std::cos(a) * r, y, std::sin(a) * r});
    }
    return d;
  }();
  float s = 0;
  // The strongest lump wins instead of a sum, so neighbours do not pile up. The clamp at 0 matters
  // because the power is even: without it each lump would also rise on the opposite side. For a
  // unit n the factor stays within 0.82 to 1.08; a dot product of 0.8 gives about 0.89.
  for (auto& d : dirs) s = std::max(s, std::pow(std::max(0.f, glm::dot(n, d)), 6.f));
  return 0.82f + 0.26f * s;
}

void RegisterSkinMeshes() {
  // A shape's own segment count wins when positive; otherwise the default d is used.
  auto seg = [](const MeshShape& s, int d) { return s.segments > 0 ? s.segments : d; };
  RegisterMeshShape("Popcorn", {[seg](Mesh& m, const MeshShape& s) {
                                  meshgen::UvSphere(m, 0.5f, seg(s, 14),
                                                    std::max(4, seg(s, 14) * 5 / 7), PopcornBump);
                                  meshgen::MeshBuilder(m).OrientOutwards(glm::vec3(0));
                                  // Normals are worked out only once the lumps are in place and
                                  // the winding is settled; welding comes last, as it works on
                                  // those results.
                                  meshgen::RecomputeNormals(m);
                                  meshgen::WeldNormals(m);
                                },
                                true, 7});
  RegisterMeshShape("Coin", {[seg](Mesh& m, const MeshShape& s) { Coin(m, seg(s, 20)); }, true, 8});
  RegisterMeshShape("Gem", {[](Mesh& m, const MeshShape&) { Gem(m); }, true});
  RegisterMeshShape("Star", {[](Mesh& m, const MeshShape&) { Star(m); }, true});
  RegisterMeshShape("Candy",
                    {[seg](Mesh& m, const MeshShape& s) { Candy(m, seg(s, 14)); }, true, 7});
}

void RegisterSkinTextures() {
  using namespace pattern;
  // Cream kernels with caramel patches and a little shading.
  RegisterTexturePattern("popcorn", {[](float u, float v, const Color&, const Color&) {
                           // The weights add up to 1, so the coarse and fine noise together keep
                           // the range of one noise value and the thresholds below stay
                           // meaningful.
                           const float nz = ValueNoise(u * 8, v * 8, 8) * 0.6f +
                                            ValueNoise(u * 16, v * 16, 16) * 0.4f;
                           const Color cream = Color::FromBytes(255, 246, 214),
                                       caramel = Color::FromBytes(226, 160, 70);
                           Color c = Color::Lerp(cream, caramel, Smooth(0.58f, 0.72f, nz));
                           c = c * (0.9f + 0.1f * ValueNoise(u * 32, v * 32, 32));
                           // Set after the shading, which multiplies the whole colour, so the
                           // texel ends up opaque.
                           c.a = 1;
                           return c;
                         }});
  // Gold with a raised ring and a star in the middle.
  RegisterTexturePattern(
      "coin", {[](float u, float v, const Color&, const Color&) {
        const float cx = u - 0.5f, cy = v - 0.5f, r = std::sqrt(cx * cx + cy * cy);
        // One rising edge minus a later one leaves a band: full from 0.42 to 0.45, fading to
        // nothing at 0.40 and 0.47.
        const float ring = Smooth(0.40f, 0.42f, r) - Smooth(0.45f, 0.47f, r);
        const float ang = std::atan2(cy, cx);
        // The absolute cosine repeats every 72 degrees, giving five points, with radii from 0.17
        // in the notches to 0.27 at the tips, clear of the ring.
        const float starR = 0.17f + 0.1f * std::pow(std::abs(std::cos(2.5f * ang)), 3.f);
        const float star = 1 - Smooth(starR - 0.01f, starR + 0.01f, r);
        const Color gold = Color::FromBytes(255, 196, 40), light = Color::FromBytes(255, 236, 140);
        // The factor 0.9 leaves room for the vertical gradient: on the star or ring the blend runs
        // from 1.0 at v = 0 to 0.8 at v = 1.
        Color c = Color::Lerp(gold, light, std::max(ring, star) * 0.9f + (0.5f - v) * 0.2f);
        c.a = 1;
        return c;
      }});
  // Pink and white swirls.
  RegisterTexturePattern("candy", {[](float u, float v, const Color& a, const Color& b) {
                                     const float cx = u - 0.5f, cy = v - 0.5f,
                                                 r = std::sqrt(cx * cx + cy * cy);
                                     const float ang = std::atan2(cy, cx) / (2 * kPi);
                                     // The angle is in turns and jumps by 1 where atan2 wraps;
                                     // times 6 that is a whole number, which Fract drops, so no
                                     // seam shows. Keep this factor whole. The radius term bends
                                     // the six arms by a quarter turn between the centre and r =
                                     // 0.5.
                                     return Fract(ang * 6 + r * 3) < 0.5f ? a : b;
                                   },
                                   Color::FromBytes(255, 90, 140), Color(1, 1, 1, 1)});
}

}  // namespace

void RegisterSkinLooks() {
  RegisterSkinMeshes();
  RegisterSkinTextures();
}

const std::vector<std::string>& SkinMeshNames() {
  // The order matches the skin numbers of SkinLooks::BallMesh, 0 for the plain sphere to 5 for the
  // sweet, so inserting or moving a name would shift the skins after it.
  static const std::vector<std::string> names = {"Sphere", "Popcorn", "Coin",
                                                 "Gem",    "Star",    "Candy"};
  return names;
}

}  // namespace md
