/*
 * Registers the render components and scene sections by calling their registration functions one
 * by one. A new type or section needs both a declaration and a call here.
 */
#include "engine/render/render_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(MeshRenderer);
MD_DECLARE_TYPE(TrailRenderer);
MD_DECLARE_TYPE(ParticleBurst);
MD_DECLARE_TYPE(Camera);
MD_DECLARE_TYPE(Light);
void RegisterTextureSection();
void RegisterMeshSection();
void RegisterSpriteSection();
void RegisterMaterialSection();
void RegisterRenderSection();

void RegisterRenderTypes() {
  static bool done = false;
  if (done) return;
  // Set before the calls, so a nested call returns at once.
  done = true;
  RegisterType_MeshRenderer();
  RegisterType_TrailRenderer();
  RegisterType_ParticleBurst();
  RegisterType_Camera();
  RegisterType_Light();
  RegisterTextureSection();
  RegisterMeshSection();
  RegisterSpriteSection();
  RegisterMaterialSection();
  RegisterRenderSection();
}

}  // namespace md
