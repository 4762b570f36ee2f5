/*
 * Builds an open-topped box from four or five rounded slabs, centred on the origin, and registers
 * it as the "Cup" mesh shape.
 */
#include "game/course/cup_mesh.h"

#include <algorithm>

#include "engine/render/mesh.h"
#include "engine/render/mesh_builder.h"

namespace md {

namespace {

void Cup(Mesh& m, const glm::vec3& size, float wall, float radius, bool openFront) {
  const glm::vec3 h = size * 0.5f;
  // The wall is kept between 0.01 and half the shorter horizontal side.
  const float w = std::clamp(wall, 0.01f, std::min(h.x, h.z));
  // The rounding must stay below half the wall's thickness to fit the slab.
  const float r = std::min(radius, w * 0.49f);
  Mesh part;
  auto add = [&](const glm::vec3& s, const glm::vec3& c) {
    part.vertices.clear();
    part.indices.clear();
    meshgen::RoundedBox(part, s, r, 2);
    meshgen::MeshBuilder(m).Append(part, c);
  };
  add({size.x, w, size.z}, {0, -h.y + w * 0.5f, 0});                                     // bottom
  add({w, size.y, size.z}, {-h.x + w * 0.5f, 0, 0});                                     // left
  add({w, size.y, size.z}, {h.x - w * 0.5f, 0, 0});                                      // right
  // Front and back fit between the sides and stand on the bottom: a 4 x 4 x 4 cup with wall 0.2
  // gets panels 3.6 wide and 3.8 high, raised by 0.1.
  if (!openFront) add({size.x - 2 * w, size.y - w, w}, {0, w * 0.5f, -h.z + w * 0.5f});  // front
  add({size.x - 2 * w, size.y - w, w}, {0, w * 0.5f, h.z - w * 0.5f});                   // back
}

}  // namespace

void RegisterCupMesh() {
  RegisterMeshShape(
      "Cup", {[](Mesh& m, const MeshShape& s) { Cup(m, s.size, s.wall, s.radius, s.openFront); }});
}

}  // namespace md
