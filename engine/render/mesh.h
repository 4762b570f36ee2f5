#pragma once
// Meshes: vertex positions, normals and texture coordinates with a triangle
// index list, generated in code. Shapes are found by name: the engine's own
// ("Sphere", "Box", "RoundedBox", "Cylinder", "Quad", "Plane", "Torus",
// "Cone", "Wedge") and those the game registers with RegisterMeshShape; a
// scene's "meshes" section adds sized variants:
//
//   "meshes": {"Slab": {"shape": "RoundedBox", "size": [10, 0.5, 4], "radius": 0.1}}
//
// Coordinates are left-handed like the scenes: x right, y up, z away from the
// default camera. A face's triangles turn counter-clockwise about its outward
// normal (right-hand rule on the raw numbers).
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/named_library.h"
#include "engine/core/registry.h"

namespace md {

struct Vertex {
  glm::vec3 position{0.f};
  glm::vec3 normal{0.f, 1.f, 0.f};
  glm::vec2 uv{0.f};
};

class Mesh {
 public:
  explicit Mesh(std::string name = "Mesh") : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  // Drawn as a camera-facing quad with a per-pixel sphere (radius 0.5 in
  // object space) instead of its triangles; the triangles stay for picking
  // and for drivers that cannot draw impostors.
  bool sphereImpostor = false;

  int triangleCount() const { return int(indices.size() / 3); }
  // A coarser version drawn instead when the mesh covers fewer than
  // `lodPixels` pixels across (2000 small balls cost triangles, not pixels).
  Mesh* lod = nullptr;
  float lodPixels = 40.f;
  // Bounding sphere in object space.
  glm::vec3 boundsCenter{0.f};
  float boundsRadius = 0.f;
  void RecalculateBounds();
  // Marks the vertex data changed (uploaded again before the next draw).
  void MarkChanged() { ++version; }

  // GPU state, owned by the renderer (opaque handles).
  uint32_t version = 1;
  mutable uint32_t gpuVersion = 0;
  mutable uint32_t gpuVao = 0, gpuVbo = 0, gpuIbo = 0;

 private:
  std::string name_;
};

// Shape parameters of a generated mesh.
struct MeshShape {
  std::string shape = "Box";
  glm::vec3 size{1.f};
  float radius = 0.1f;     // edge rounding
  float wall = 0.08f;      // wall thickness of hollow shapes
  int segments = 0;        // 0 = the shape's default
  bool openFront = false;  // hollow shapes: no wall on the camera side (-z)
};

// How a named shape is built.
struct MeshShapeDef {
  std::function<void(Mesh&, const MeshShape&)> build;
  // Built at unit size; a sized variant scales the vertices.
  bool unitSized = false;
  // > 0: the library also makes "<name>@lod" with this many segments, drawn
  // when the mesh is small on screen.
  int lodSegments = 0;
};

// Adds a shape by name (from the program's registration call). A name
// registered twice is a programming error: throws std::logic_error.
void RegisterMeshShape(const std::string& name, MeshShapeDef def);

// Generates a mesh; returns nullptr when the shape name is unknown.
std::unique_ptr<Mesh> GenerateMesh(const std::string& name, const MeshShape& shape);
// The names of every registered shape.
const std::vector<std::string>& BuiltInMeshNames();

class MeshLibrary {
 public:
  static MeshLibrary& Get();
  // A built-in shape or a mesh defined by a scene; nullptr when unknown.
  Mesh* Find(const std::string& name);
  // Defines (or redefines in place, keeping the pointer) a generated mesh.
  Mesh* Define(const std::string& name, const MeshShape& shape);
  // A new mesh owned by the library, filled by the caller; a name already
  // in the library throws std::logic_error.
  Mesh* Create(const std::string& name);
  void ForEach(const std::function<void(Mesh&)>& fn);

 private:
  NamedLibrary<Mesh> meshes_{"mesh"};
};

// Reads a "meshes" section entry; throws SceneError through `fail`.
MeshShape ParseMeshShape(const nlohmann::json& j,
                         const std::function<void(const std::string&)>& fail);

template <>
struct FieldCodec<Mesh*> {
  // A mesh name: built in, or from the scene's "meshes" section.
  static void Read(const json& j, Mesh*& out, FieldContext& ctx);
};

}  // namespace md
