/*
 * Lists a renderer in the render world's `meshes` while it is enabled, and registers its mesh,
 * material and tint as fields a scene can set.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/core/registry.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_world.h"

namespace md {

void MeshRenderer::OnEnable() {
  RenderWorld::Add(RenderWorld::Get().meshes, this);
}
void MeshRenderer::OnDisable() {
  RenderWorld::Remove(RenderWorld::Get().meshes, this);
}

MD_REGISTER(MeshRenderer) {
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("material", &MeshRenderer::material);
  t.Field("tint", &MeshRenderer::tint);
}

}  // namespace md
