#include "game/balls/skin_looks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace md {

namespace {

using glm::vec2;
using glm::vec3;
constexpr float kPi = glm::pi<float>();
constexpr float kTwoPi = glm::two_pi<float>();

// --- Building blocks ------------------------------------------------------------

// A flat-shaded triangle, turned so that it faces away from `inside`.
void FlatTri(Mesh& m, vec3 a, vec3 b, vec3 c, vec3 inside, vec2 ua = {}, vec2 ub = {},
             vec2 uc = {}) {
  vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  if (len < 1e-9f) return;
  n /= len;
  if (glm::dot(n, (a + b + c) / 3.f - inside) < 0) {
    std::swap(b, c);
    std::swap(ub, uc);
    n = -n;
  }
  const auto base = uint32_t(m.vertices.size());
  m.vertices.push_back({a, n, ua});
  m.vertices.push_back({b, n, ub});
  m.vertices.push_back({c, n, uc});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// Smooth normals from the triangles, for meshes whose vertices are shared.
void SmoothNormals(Mesh& m) {
  for (auto& v : m.vertices) v.normal = vec3(0);
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vertex& a = m.vertices[m.indices[i]];
    Vertex& b = m.vertices[m.indices[i + 1]];
    Vertex& c = m.vertices[m.indices[i + 2]];
    const vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (auto& v : m.vertices) {
    const float l = glm::length(v.normal);
    v.normal = l > 1e-9f ? v.normal / l : vec3(0, 1, 0);
  }
}

// A closed surface over the unit sphere's directions: radius(direction) gives
// its shape. Shared vertices (smooth), u around, v from pole to pole.
void RadialSurface(Mesh& m, int around, int rings, const std::function<float(vec3)>& radius) {
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / float(rings);
    const float theta = v * kPi;
    for (int s = 0; s <= around; ++s) {
      const float u = float(s) / float(around);
      const float phi = u * kTwoPi;
      const vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta),
                   std::sin(theta) * std::sin(phi));
      m.vertices.push_back({d * radius(d), d, vec2(u, 1.f - v)});
    }
  }
  const int row = around + 1;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < around; ++s) {
      const auto a = uint32_t(r * row + s), b = a + 1, c = a + uint32_t(row), d = c + 1;
      if (r > 0) m.indices.insert(m.indices.end(), {a, c, b});
      if (r < rings - 1) m.indices.insert(m.indices.end(), {b, c, d});
    }
  }
  // The surface is seen whole from its centre: every triangle turns about
  // the normal that points away from it.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
               c = m.vertices[m.indices[i + 2]].position;
    if (glm::dot(glm::cross(b - a, c - a), a + b + c) < 0)
      std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
  SmoothNormals(m);
  // Seam and pole vertices share places; let their normals agree.
  for (auto& v : m.vertices) {
    if (glm::length(v.position) > 1e-6f &&
        std::abs(v.position.y) > 0.999f * glm::length(v.position)) {
      v.normal = glm::normalize(v.position);
    }
  }
}

// A body of revolution about `axis` (0 = x, 2 = z) from a profile of
// (distance along the axis, radius) points, flat-shaded per profile step and
// `sides` around; the radius may vary with the angle through `wobble`.
void Lathe(Mesh& m, const std::vector<vec2>& profile, int sides, int axis,
           const std::function<float(float angle, float along)>& wobble = nullptr) {
  auto place = [&](float along, float r, float angle) {
    const float rr = wobble ? r * wobble(angle, along) : r;
    const float c = std::cos(angle) * rr, s = std::sin(angle) * rr;
    return axis == 0 ? vec3(along, c, s) : vec3(c, s, along);
  };
  const float total = [&] {
    float t = 0;
    for (size_t i = 1; i < profile.size(); ++i) t += glm::length(profile[i] - profile[i - 1]);
    return std::max(t, 1e-6f);
  }();
  // Faces turn away from the middle of the body on its axis, a point inside
  // every one of these shapes (also for the flat end caps).
  float lo = profile[0].x, hi = profile[0].x;
  for (const vec2& p : profile) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  const vec3 mid = axis == 0 ? vec3((lo + hi) * 0.5f, 0, 0) : vec3(0, 0, (lo + hi) * 0.5f);
  float walked = 0;
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const vec2 p0 = profile[i], p1 = profile[i + 1];
    const float v0 = walked / total;
    walked += glm::length(p1 - p0);
    const float v1 = walked / total;
    for (int s = 0; s < sides; ++s) {
      const float a0 = kTwoPi * float(s) / float(sides), a1 = kTwoPi * float(s + 1) / float(sides);
      const float u0 = float(s) / float(sides), u1 = float(s + 1) / float(sides);
      const vec3 q00 = place(p0.x, p0.y, a0), q01 = place(p0.x, p0.y, a1);
      const vec3 q10 = place(p1.x, p1.y, a0), q11 = place(p1.x, p1.y, a1);
      if (p0.y > 1e-6f) FlatTri(m, q00, q01, q11, mid, {u0, v0}, {u1, v0}, {u1, v1});
      if (p1.y > 1e-6f) FlatTri(m, q00, q11, q10, mid, {u0, v0}, {u1, v1}, {u0, v1});
    }
  }
}

// --- The six shapes ----------------------------------------------------------------

// A popcorn kernel: five to seven puffed lobes fused round a core, with fine
// wrinkles, so each ball reads as a lumpy white cloud.
void Popcorn(Mesh& m, int around, int rings) {
  static const std::array<vec3, 7> lobes = {vec3(0.9f, 0.3f, 0.2f),   vec3(-0.7f, 0.6f, -0.3f),
                                            vec3(-0.2f, -0.8f, 0.5f), vec3(0.3f, 0.7f, 0.8f),
                                            vec3(0.4f, -0.5f, -0.8f), vec3(-0.8f, -0.2f, -0.6f),
                                            vec3(0.1f, 0.2f, -1.f)};
  RadialSurface(m, around, rings, [](vec3 d) {
    float puff = 0;
    for (const vec3& l : lobes)
      puff = std::max(puff, std::pow(std::max(0.f, glm::dot(d, glm::normalize(l))), 4.f));
    const float wrinkle =
        0.018f * std::sin(23.f * d.x + 5.f * d.y) * std::sin(19.f * d.z - 7.f * d.y);
    return 0.34f + 0.16f * puff + wrinkle;
  });
}

// A coin facing the camera (its axis along z): raised rim, sunken faces,
// a milled edge.
void Coin(Mesh& m, int sides) {
  const std::vector<vec2> profile = {{-0.06f, 0.f},   {-0.06f, 0.36f}, {-0.095f, 0.4f},
                                     {-0.095f, 0.5f}, {0.095f, 0.5f},  {0.095f, 0.4f},
                                     {0.06f, 0.36f},  {0.06f, 0.f}};
  Lathe(m, profile, sides, 2, [](float angle, float along) {
    // Milling: small ridges on the edge only.
    return std::abs(along) < 0.09f ? 1.f + 0.025f * std::cos(angle * 48.f) : 1.f;
  });
  // Faces get planar texture coordinates so the engraving lies flat on them.
  for (auto& v : m.vertices) {
    if (std::abs(v.normal.z) > 0.9f) v.uv = vec2(v.position.x + 0.5f, v.position.y + 0.5f);
  }
}

// A brilliant-cut jewel, table up: crown, girdle, pavilion, flat facets.
void Gem(Mesh& m) {
  const std::vector<vec2> profile = {
      {0.26f, 0.f}, {0.26f, 0.3f}, {0.12f, 0.5f}, {0.06f, 0.5f}, {-0.5f, 0.f}};
  // The profile runs along y: build about z, then turn z into y (a rotation:
  // the triangles keep their turn).
  Lathe(m, profile, 8, 2);
  for (auto& v : m.vertices) {
    v.position = vec3(v.position.x, v.position.z, -v.position.y);
    v.normal = vec3(v.normal.x, v.normal.z, -v.normal.y);
  }
}

// A plump five-pointed star facing the camera: each arm a ridge from a raised
// centre to its point, flat facets front and back.
void Star(Mesh& m) {
  constexpr int kPoints = 5;
  const float outer = 0.56f, inner = 0.26f, depth = 0.24f;
  std::vector<vec3> rim;
  for (int i = 0; i < 2 * kPoints; ++i) {
    const float a = kPi * 0.5f + kPi * float(i) / float(kPoints);
    const float r = i % 2 == 0 ? outer : inner;
    rim.push_back(vec3(std::cos(a) * r, std::sin(a) * r, 0));
  }
  const vec3 front(0, 0, -depth), back(0, 0, depth);
  for (size_t i = 0; i < rim.size(); ++i) {
    const vec3 a = rim[i], b = rim[(i + 1) % rim.size()];
    FlatTri(m, front, a, b, vec3(0, 0, 0.05f));
    FlatTri(m, back, b, a, vec3(0, 0, -0.05f));
  }
}

// A wrapped sweet lying along x: a round middle, twisted ends and pleated
// fans of wrapper.
void Candy(Mesh& m, int sides) {
  std::vector<vec2> profile = {{-0.56f, 0.f}, {-0.56f, 0.2f}, {-0.44f, 0.12f}, {-0.36f, 0.05f}};
  for (int i = 0; i <= 8; ++i) {
    const float a = kPi * float(i) / 8.f;
    profile.push_back({-0.32f * std::cos(a), 0.05f + 0.25f * std::sin(a)});
  }
  for (vec2 p : {vec2(0.36f, 0.05f), vec2(0.44f, 0.12f), vec2(0.56f, 0.2f), vec2(0.56f, 0.f)})
    profile.push_back(p);
  Lathe(m, profile, sides, 0, [](float angle, float along) {
    // The wrapper's fans are pleated; the middle is round.
    return std::abs(along) > 0.38f ? 1.f + 0.22f * std::cos(angle * 8.f) : 1.f;
  });
}

Mesh* Build(const std::string& name, const std::function<void(Mesh&)>& make) {
  MeshLibrary& lib = MeshLibrary::Get();
  if (Mesh* m = lib.Find(name)) return m;
  Mesh* m = lib.Create(name);
  make(*m);
  m->RecalculateBounds();
  return m;
}

// --- Textures -----------------------------------------------------------------------

float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffffu) / 65535.f;
}

Color Mix(Color a, Color b, float t) {
  return a + (b - a) * std::clamp(t, 0.f, 1.f);
}

constexpr int kTexSize = 128;

// Popcorn: light fluff with soft shaded folds and a few toasted hull specks;
// the material's colour gives the coating its state's colour.
void PaintPopcorn(Texture& t) {
  for (int y = 0; y < kTexSize; ++y) {
    for (int x = 0; x < kTexSize; ++x) {
      const float u = float(x) / kTexSize, v = float(y) / kTexSize;
      const float blot = 0.5f + 0.5f *
                                    std::sin(u * kTwoPi * 3.f + 2.f * std::sin(v * kTwoPi * 2.f)) *
                                    std::sin(v * kTwoPi * 2.5f + 1.3f);
      Color c = Mix(Color(1, 1, 1), Color(0.8f, 0.8f, 0.84f), std::pow(blot, 3.f) * 0.8f);
      if (Hash(x / 3, y / 3, 7) > 0.985f) c = Color(0.5f, 0.44f, 0.4f);
      t.SetPixel(x, y, c);
    }
  }
}

// Coin: a bright face with a ring of beads, and an emblem: a star on state A,
// a crown of three points on state B. The edge stays plain.
void PaintCoin(Texture& t, int state) {
  for (int y = 0; y < kTexSize; ++y) {
    for (int x = 0; x < kTexSize; ++x) {
      const vec2 p = (vec2(float(x), float(y)) + 0.5f) / float(kTexSize) - 0.5f;  // -0.5..0.5
      const float r = glm::length(p);
      const float a = std::atan2(p.y, p.x);
      float shade = 1.f;
      if (r > 0.3f && r < 0.34f) {
        // The ring of beads.
        const float bead = std::cos(a * 24.f);
        shade = bead > 0.3f ? 1.15f : 0.7f;
      }
      bool emblem;
      if (state == 0) {
        const float k = std::cos(5.f * (a - kPi * 0.5f));
        emblem = r < 0.11f + 0.11f * std::max(0.f, k) * std::max(0.f, k);
      } else {
        const bool band = p.y > -0.12f && p.y < -0.05f && std::abs(p.x) < 0.18f;
        const float tip =
            0.2f - 0.4f * std::abs(std::fmod(p.x + 0.18f + 1.f, 0.18f) - 0.09f) / 0.09f * 0.5f;
        const bool points = p.y >= -0.05f && p.y < tip && std::abs(p.x) < 0.18f;
        emblem = band || points;
      }
      if (emblem) shade = 0.72f;
      t.SetPixel(x, y, Color(shade, shade, shade * 0.97f));
    }
  }
}

// Candy: diagonal stripes round the wrapper, white and the state's colour
// (state A cyan, B pink, as the gates that take them), which the
// material's pale colour tints a little.
void PaintCandy(Texture& t, int state) {
  const Color stripe = state == 0 ? Color::FromBytes(53, 200, 255) : Color::FromBytes(240, 40, 95);
  for (int y = 0; y < kTexSize; ++y) {
    for (int x = 0; x < kTexSize; ++x) {
      const float u = float(x) / kTexSize, v = float(y) / kTexSize;
      const float s = std::fmod(u * 8.f + v * 3.f, 1.f);
      const float edge = std::clamp((std::abs(s - 0.5f) - 0.3f) * 40.f, 0.f, 1.f);
      t.SetPixel(x, y, Mix(stripe, Color(1, 1, 1), edge));
    }
  }
}

Texture* MakeTexture(const std::string& name, std::function<void(Texture&)> paint) {
  TextureLibrary& lib = TextureLibrary::Get();
  Texture* found = nullptr;
  lib.ForEach([&](Texture& t) {
    if (t.name() == name) found = &t;
  });
  if (found) return found;
  auto t = std::make_unique<Texture>(name, kTexSize, kTexSize);
  t->SetGenerator(std::move(paint));
  return lib.Add(std::move(t));
}

// The state marks, in texture coordinates centred on the ball (p from -1 to
// 1 across its outline): a dark ring for state A, whose cyan is light, and a
// white cross for state B, whose pink is deeper, so each stands out of its
// ball by its lightness whatever colours the eye sees; lines a seventh of
// the ball wide still read on a ball a dozen pixels across. The edge of the
// texture stays clear: a mark drawn over an instance is clamped there.
constexpr float kMarkHalfLine = 0.15f;
constexpr float kMarkEdge = 0.035f;  // the lines' soft edge, about two texels
const Color kMarkInk[2] = {Color::FromBytes(27, 35, 64), Color::FromBytes(255, 255, 255)};

float Coverage(float distanceFromLine) {
  return 1.f - std::clamp((distanceFromLine - kMarkHalfLine) / kMarkEdge + 0.5f, 0.f, 1.f);
}

Color MarkTexel(int state, float u, float v) {
  const vec2 p(u * 2.f - 1.f, v * 2.f - 1.f);
  const float r = glm::length(p);
  float cover;
  if (state == 0) {
    cover = Coverage(std::abs(r - 0.46f));
  } else {
    // Two bars at 45 degrees, their ends rounded at 0.58 from the middle.
    const float k = 0.70710678f;
    const float alongA = std::abs((p.x + p.y) * k), acrossA = std::abs((p.x - p.y) * k);
    const float alongB = acrossA, acrossB = alongA;
    auto bar = [](float along, float across) {
      const float reach = 0.58f - kMarkHalfLine;
      const float d = along <= reach ? across : glm::length(vec2(along - reach, across));
      return Coverage(d);
    };
    cover = std::max(bar(alongA, acrossA), bar(alongB, acrossB));
  }
  Color c = kMarkInk[state];
  c.a = cover;
  return c;
}

const bool kMarksRegistered = [] {
  for (int state = 0; state < 2; ++state) {
    TexturePatternDef def;
    def.texel = [state](float u, float v, const Color&, const Color&) {
      return MarkTexel(state, u, v);
    };
    def.repeat = false;
    RegisterTexturePattern(state == 0 ? "markring" : "markcross", std::move(def));
  }
  return true;
}();

}  // namespace

Texture* SkinLooks::MarkTexture(int state) {
  return TextureLibrary::Get().Find(state == 0 ? "markring" : "markcross");
}

Mesh* SkinLooks::BallMesh(int skin) {
  switch (skin) {
    case 0:
      return MeshLibrary::Get().Find("Sphere");
    case 1:
      return Build("SkinPopcorn", [](Mesh& m) {
        Popcorn(m, 20, 14);
        m.lod = Build("SkinPopcorn@lod", [](Mesh& l) { Popcorn(l, 9, 6); });
      });
    case 2:
      return Build("SkinCoin", [](Mesh& m) {
        Coin(m, 24);
        m.lod = Build("SkinCoin@lod", [](Mesh& l) { Coin(l, 10); });
      });
    case 3:
      return Build("SkinGem", [](Mesh& m) { Gem(m); });
    case 4:
      return Build("SkinStar", [](Mesh& m) { Star(m); });
    case 5:
      return Build("SkinCandy", [](Mesh& m) {
        Candy(m, 16);
        m.lod = Build("SkinCandy@lod", [](Mesh& l) { Candy(l, 8); });
      });
    default:
      return nullptr;
  }
}

Texture* SkinLooks::BallTexture(int skin, int state) {
  state = state == 0 ? 0 : 1;
  switch (skin) {
    case 1:
      return MakeTexture("SkinPopcornTex", PaintPopcorn);
    case 2:
      return MakeTexture(state == 0 ? "SkinCoinTexA" : "SkinCoinTexB",
                         [state](Texture& t) { PaintCoin(t, state); });
    case 5:
      return MakeTexture(state == 0 ? "SkinCandyTexA" : "SkinCandyTexB",
                         [state](Texture& t) { PaintCandy(t, state); });
    default:
      return nullptr;
  }
}

}  // namespace md
