/*
 * Turns shape names into triangle meshes and keeps them in one shared library. A name leads
 * through the registry to a builder that appends vertices and indices; GenerateMesh then scales
 * unit-sized shapes and computes the bounds. MeshLibrary runs this the first time a registered
 * name is looked up, or when a scene's "meshes" entry defines a variant. Redefining refills the
 * existing Mesh, so pointers held by renderers stay valid. Shapes have to be registered before a
 * scene names them, because parsing checks against the registered names.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>
#include <stdexcept>

#include "engine/core/scene.h"
#include "engine/render/mesh_builder.h"

namespace md {

namespace {

using meshgen::MeshBuilder;
constexpr float kPi = glm::pi<float>();

void Torus(Mesh& m, float ring, float tube, int seg, int sides) {
  MeshBuilder b(m);
  const uint32_t first = uint32_t(m.vertices.size());
  // Both loops run one step past the end, so the last row and column repeat the first positions
  // with a texture coordinate of 1 and the texture closes at the seam.
  for (int i = 0; i <= seg; ++i) {
    const float u = 2 * kPi * i / seg;
    const glm::vec3 c(std::cos(u) * ring, 0, std::sin(u) * ring);
    for (int j = 0; j <= sides; ++j) {
      const float v = 2 * kPi * j / sides;
      const glm::vec3 n =
          glm::vec3(std::cos(u) * std::cos(v), std::sin(v), std::sin(u) * std::cos(v));
      b.Vert(c + n * tube, n, {float(i) / seg, float(j) / sides});
    }
  }
  b.Grid(first, seg + 1, sides + 1);
  // Orient each triangle along its vertex normals.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    // The mesh centre cannot decide what is outward here: the inner side of the tube faces it. The
    // vertex normals point away from the tube's own axis instead.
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
  // The centre passed is about the wedge's centroid (-1/6, -1/6, 0). The origin would not do: it
  // lies in the sloping face, where the outward test gives 0.
  b.OrientOutwards(glm::vec3(-0.17f, -0.17f, 0));
  // OrientOutwards swaps indices but leaves the normals FlatTri stored, so they are computed again
  // from the final winding. No two triangles share a vertex, so no normal is overwritten by a
  // neighbour.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const glm::vec3 n = glm::normalize(
        glm::cross(m.vertices[m.indices[t + 1]].position - m.vertices[m.indices[t]].position,
                   m.vertices[m.indices[t + 2]].position - m.vertices[m.indices[t]].position));
    for (int k = 0; k < 3; ++k) m.vertices[m.indices[t + k]].normal = n;
  }
}

}  // namespace

// Centres the sphere on the bounding box and reaches to the farthest vertex. It encloses every
// vertex but need not be the smallest such sphere. A unit box gives centre 0 and radius
// sqrt(0.75), about 0.866.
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
  for (auto& v : vertices)
    r2 = std::max(r2, glm::dot(v.position - boundsCenter, v.position - boundsCenter));
  boundsRadius = std::sqrt(r2);
}

namespace {

// `names` repeats the keys of `defs` in the same order so that BuiltInMeshNames can return a
// reference. A pointer from Find is into `defs` and may dangle after the next Add.
struct ShapeRegistry {
  std::vector<std::pair<std::string, MeshShapeDef>> defs;
  std::vector<std::string> names;
  ShapeRegistry();
  const MeshShapeDef* Find(const std::string& name) const {
    for (auto& [n, d] : defs) {
      if (n == name) return &d;
    }
    return nullptr;
  }
  void Add(const std::string& name, MeshShapeDef def) {
    if (name.empty() || !def.build)
      throw std::logic_error("mesh shape '" + name + "': needs a name and a builder");
    if (Find(name)) throw std::logic_error("mesh shape '" + name + "' registered twice");
    defs.emplace_back(name, std::move(def));
    names.push_back(name);
  }
};

// Built on first use, so the engine's shapes are in place before any caller's Add, and reusing one
// of their names throws.
ShapeRegistry& Shapes() {
  static ShapeRegistry r;
  return r;
}

// The engine's own shapes; the layers above add theirs with RegisterMeshShape.
ShapeRegistry::ShapeRegistry() {
  using namespace meshgen;
  auto seg = [](const MeshShape& s, int d) { return s.segments > 0 ? s.segments : d; };
  // Takes the diameter from size.x alone. Rings are three quarters of the segments, at least 4: 16
  // segments give 12 rings, while 3 would give 2 and is raised to 4.
  Add("Sphere", {[seg](Mesh& m, const MeshShape& s) {
        UvSphere(m, 0.5f * s.size.x, seg(s, 16), std::max(4, seg(s, 16) * 3 / 4));
        WeldNormals(m);
        MeshBuilder(m).OrientOutwards(glm::vec3(0));
        // The impostor has a fixed radius of 0.5, so only the exact unit size may use it; other
        // sizes draw their triangles.
        m.sphereImpostor = s.size == glm::vec3(1);
      }});
  Add("Box", {[](Mesh& m, const MeshShape& s) { Box(m, s.size); }});
  Add("RoundedBox",
      {[seg](Mesh& m, const MeshShape& s) { RoundedBox(m, s.size, s.radius, seg(s, 3)); }});
  Add("Cylinder", {[seg](Mesh& m, const MeshShape& s) {
        Cylinder(m, 0.5f * s.size.x, s.size.y, seg(s, 24), 1);
      }});
  Add("Quad", {[](Mesh& m, const MeshShape& s) {
        const float hx = 0.5f * s.size.x, hy = 0.5f * s.size.y;
        MeshBuilder(m).Quad({-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}, {0, 0, -1});
        // uv: x right, y up
        m.vertices[0].uv = {0, 0};
        // Here a to b runs upwards, so b and d trade the coordinates that MeshBuilder::Quad gave
        // them.
        m.vertices[1].uv = {0, 1};
        m.vertices[2].uv = {1, 1};
        m.vertices[3].uv = {1, 0};
      }});
  Add("Plane", {[](Mesh& m, const MeshShape& s) {
        // Size 1 is 10 units across: size [2, 1, 3] gives 20 by 30. size.y has no effect.
        const float hx = 5 * s.size.x, hz = 5 * s.size.z;
        MeshBuilder(m).Quad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}, {0, 1, 0});
      }});
  Add("Torus", {[seg](Mesh& m, const MeshShape& s) {
        Torus(m, 0.4f, std::max(0.01f, s.radius), seg(s, 24), 8);
      }});
  Add("Cone", {[seg](Mesh& m, const MeshShape& s) { Cone(m, 0.5f, 1.f, seg(s, 16)); }, true});
  Add("Wedge", {[](Mesh& m, const MeshShape&) { Wedge(m); }, true});
}

}  // namespace

void RegisterMeshShape(const std::string& name, MeshShapeDef def) {
  Shapes().Add(name, std::move(def));
}

const std::vector<std::string>& BuiltInMeshNames() {
  return Shapes().names;
}

std::unique_ptr<Mesh> GenerateMesh(const std::string& name, const MeshShape& s) {
  const MeshShapeDef* def = Shapes().Find(s.shape);
  if (!def) return nullptr;
  auto m = std::make_unique<Mesh>(name);
  def->build(*m, s);
  // Unit shapes without a size parameter are scaled to a sized variant.
  if (def->unitSized && s.size != glm::vec3(1)) {
    // Normals are divided by the size so they stay perpendicular to the stretched surface. With
    // size (2, 1, 1) the wedge's slope normal (0.707, 0.707, 0) becomes (0.447, 0.894, 0). No
    // component of the size may be 0.
    for (auto& v : m->vertices) {
      v.position *= s.size;
      v.normal = glm::normalize(v.normal / s.size);
    }
  }
  m->RecalculateBounds();
  return m;
}

MeshLibrary& MeshLibrary::Get() {
  static MeshLibrary lib;
  return lib;
}

// Meshes already in the library win over registered shapes, so a scene's own definition of a
// built-in name is returned once it exists.
Mesh* MeshLibrary::Find(const std::string& name) {
  if (Mesh* m = meshes_.Find(name)) return m;
  const MeshShapeDef* def = Shapes().Find(name);
  if (!def) return nullptr;
  MeshShape s;
  s.shape = name;
  Mesh* m = meshes_.Insert(name, GenerateMesh(name, s));
  if (def->lodSegments > 0) {
    s.segments = def->lodSegments;
    const std::string lodName = name + "@lod";
    // Looked up first because inserting a name that is already in the library throws.
    m->lod = meshes_.Find(lodName);
    if (!m->lod) m->lod = meshes_.Insert(lodName, GenerateMesh(lodName, s));
  }
  return m;
}

Mesh* MeshLibrary::Define(const std::string& name, const MeshShape& shape) {
  // Generated before the lookup, so an unknown shape returns nullptr and leaves an existing mesh
  // untouched.
  std::unique_ptr<Mesh> fresh = GenerateMesh(name, shape);
  if (!fresh) return nullptr;
  if (Mesh* m = meshes_.Find(name)) {
    const uint32_t v = m->version;
    m->vertices = std::move(fresh->vertices);
    m->indices = std::move(fresh->indices);
    m->sphereImpostor = fresh->sphereImpostor;
    m->RecalculateBounds();
    // A higher version than the one last uploaded makes the renderer send the new vertices.
    m->version = v + 1;
    return m;
  }
  return meshes_.Insert(name, std::move(fresh));
}

Mesh* MeshLibrary::Create(const std::string& name) {
  return meshes_.Insert(name, std::make_unique<Mesh>(name));
}

void MeshLibrary::ForEach(const std::function<void(Mesh&)>& fn) {
  meshes_.ForEach(fn);
}

// Keys that are left out keep the MeshShape defaults. The checks stop bad input only if `fail`
// throws; when it returns, parsing carries on with the value.
MeshShape ParseMeshShape(const nlohmann::json& j,
                         const std::function<void(const std::string&)>& fail) {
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
        // Zero is refused as well as negatives, since GenerateMesh divides normals by the size.
        if (!v[size_t(i)].is_number() || v[size_t(i)].get<float>() <= 0)
          fail("size: expected three positive numbers");
        s.size[i] = v[size_t(i)].get<float>();
      }
    } else if (k == "radius" || k == "wall") {
      if (!v.is_number() || v.get<float>() < 0) fail(k + ": expected a number >= 0");
      (k == "radius" ? s.radius : s.wall) = v.get<float>();
    } else if (k == "openFront") {
      if (!v.is_boolean()) fail("openFront: expected true or false");
      s.openFront = v.get<bool>();
    } else if (k == "segments") {
      if (!v.is_number_integer() || v.get<int>() < 3 || v.get<int>() > 128)
        fail("segments: expected 3 to 128");
      s.segments = v.get<int>();
    } else {
      fail("unknown key '" + k + "' (shape, size, radius, wall, segments, openFront)");
    }
  }
  return s;
}

void RegisterMeshSection() {
  DeclareNamedSection(
      "meshes",
      [](const SectionEntry& e) {
        // Parsed only for its errors; the resulting shape is dropped.
        ParseMeshShape(e.def, [&](const std::string& what) { e.Fail(what); });
      },
      [](const std::string& name, const json& def) {
        MeshLibrary::Get().Define(name, ParseMeshShape(def, [](const std::string&) {}));
      });
}

void FieldCodec<Mesh*>::Read(const json& j, Mesh*& out, FieldContext& ctx) {
  out = nullptr;
  std::string name;
  if (!ctx.AssetName(j, "mesh", name)) return;
  const json* def = FindSectionDef(ctx.document(), "meshes", name);
  const auto& builtIn = BuiltInMeshNames();
  const bool known = def || std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end();
  if (!known) ctx.Fail("unknown mesh '" + name + "' (not built in, not in the scene's \"meshes\")");
  // While validating, the name is checked but no mesh is generated.
  if (ctx.validating()) {
    out = nullptr;
    return;
  }
  if (def) {
    Mesh* m = nullptr;
    // Searches with ForEach because Find would build the plain shape when the scene's entry reuses
    // a built-in name, and the entry's size would be lost.
    MeshLibrary::Get().ForEach([&](Mesh& x) {
      if (x.name() == name) m = &x;
    });
    out = m ? m : MeshLibrary::Get().Define(name, ParseMeshShape(*def, [](const std::string&) {}));
  } else {
    out = MeshLibrary::Get().Find(name);
  }
}

}  // namespace md
