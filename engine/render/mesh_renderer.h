#pragma once
// MeshRenderer: draws its object's mesh with a shared material.
//
// Scene fields: mesh (a mesh name), material (a material name), tint (a
// colour multiplied into the material's for this renderer only; white
// keeps renderers of one material in one batch).
//
// Renderers with the same mesh, material and tint are drawn together in one
// instanced call; every ball of the pool (the "Sphere" mesh and the shared
// ball material) is therefore one draw call, drawn as sphere impostors.
#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Mesh;
class Material;

class MeshRenderer : public Component {
 public:
  Mesh* mesh = nullptr;
  Material* material = nullptr;
  Color tint = Color(1, 1, 1, 1);

  void SetMesh(Mesh* m) { mesh = m; }
  void SetMaterial(Material* m) { material = m; }

  void OnEnable() override;
  void OnDisable() override;
  int registryIndex = -1;  // slot in the render world
};

}  // namespace md
