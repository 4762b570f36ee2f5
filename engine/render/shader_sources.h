#pragma once
// The renderer's GLSL, from engine/render/shaders/, compiled into the program
// at build time. Bodies stay inside GLSL ES 3.00; the renderer adds the
// version line (desktop: "#version 330 core") and puts lighting.glsl, the
// declarations the fragment shaders share, before each fragment shader.
namespace md::shaders {

extern const char kLightingGlsl[];
extern const char kMeshVert[];
extern const char kMeshFrag[];
extern const char kSphereVert[];
extern const char kSphereFrag[];
extern const char kQuadVert[];
extern const char kQuadFrag[];

}  // namespace md::shaders
