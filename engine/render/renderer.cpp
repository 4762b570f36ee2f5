#include "engine/render/renderer.h"

#include <spdlog/spdlog.h>

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/shader_sources.h"
#include "engine/render/sprite.h"
#include "engine/render/surface_grid.h"
#include "engine/render/texture.h"
#include "engine/render/trail_renderer.h"
#include "engine/render/trail_strip.h"

namespace md {

namespace {

// The version line; bodies stay inside GLSL ES 3.00, so the browser build
// (WebGL 2) only changes this: "#version 300 es" and default precisions.
#if defined(__EMSCRIPTEN__)
const char* kVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
const char* kVersion = "#version 330 core\n";
#endif

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locs;
  GLint U(const char* name) {
    auto it = locs.find(name);
    if (it != locs.end()) return it->second;
    const GLint l = glGetUniformLocation(id, name);
    locs.emplace(name, l);
    return l;
  }
};

GLuint Compile(GLenum kind, const std::string& src, std::string* error) {
  const GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// `defines` go after the version line (the build of a shader that a
// material's features select).
bool Link(Program& prog, const std::string& vs, const std::string& fs, std::string* error,
          const std::string& defines = "") {
  const GLuint v = Compile(GL_VERTEX_SHADER, std::string(kVersion) + defines + vs, error);
  if (!v) return false;
  const GLuint f = Compile(GL_FRAGMENT_SHADER,
                           std::string(kVersion) + defines + shaders::kLightingGlsl + fs, error);
  if (!f) return false;
  prog.id = glCreateProgram();
  glAttachShader(prog.id, v);
  glAttachShader(prog.id, f);
  glLinkProgram(prog.id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(prog.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetProgramInfoLog(prog.id, sizeof log, nullptr, log);
    *error = std::string("shader link: ") + log;
    return false;
  }
  return true;
}

float MaxScale(const glm::mat4& m) {
  return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])),
                             glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                             glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

struct Frustum {
  glm::vec4 planes[6];
  Frustum() = default;
  explicit Frustum(const glm::mat4& vp) {
    const glm::mat4 m = glm::transpose(vp);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (auto& p : planes) p /= glm::length(glm::vec3(p));
  }
  bool Sphere(const glm::vec3& c, float r) const {
    for (const auto& p : planes) {
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    }
    return true;
  }
};

// What a draw group shares: one mesh, one material, one tint.
struct GroupKey {
  Mesh* mesh = nullptr;
  Material* material = nullptr;
  uint32_t tint = 0;
  bool operator==(const GroupKey& o) const {
    return mesh == o.mesh && material == o.material && tint == o.tint;
  }
};
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    const size_t a = std::hash<const void*>()(k.mesh), b = std::hash<const void*>()(k.material);
    return a ^ (b * 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2)) ^
           (size_t(k.tint) * 0xff51afd7ed558ccdull);
  }
};

// Data written anew every frame (instances, quad lists) goes round a few
// buffers, each rewritten in place and grown only when too small: the frame
// that wrote a buffer has long been drawn when its turn comes again, so the
// write waits for nothing, and no frame allocates fresh storage (which a
// software driver also clears page by page).
struct StreamBuffer {
  static constexpr int kRing = 3;
  GLuint ids[kRing] = {};
  size_t capacity[kRing] = {};
  int next = 0;

  void Create() { glGenBuffers(kRing, ids); }
  // Binds the next buffer of the ring to GL_ARRAY_BUFFER with `bytes` of
  // `data` at its start; returns it.
  GLuint Write(const void* data, size_t bytes) {
    const int i = next;
    next = (next + 1) % kRing;
    glBindBuffer(GL_ARRAY_BUFFER, ids[i]);
    if (bytes > capacity[i]) {
      capacity[i] = std::max(bytes, capacity[i] * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity[i]), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
    return ids[i];
  }
};

}  // namespace

struct Renderer::Impl {
  // The ball and mesh shaders come in two builds: one that reads the
  // material's textures and one for materials without any, which a software
  // rasteriser would otherwise sample (a white texture) for every pixel.
  Program mesh, meshTextured, sphere, sphereTextured, quad;
  // The same shaders built for one lighting and fog mode (and, for quads,
  // lists of solid colours only), made on first use: a software rasteriser
  // runs every side of a branch on a uniform for every pixel. One that does
  // not build falls back to the general build above, which reads them.
  enum class Kind { Mesh, Sphere, Quad };
  std::unordered_map<uint32_t, Program> variants;
  // `maps`: kMainMap, kEmissionMap and kDecalMap, the material's textures.
  static constexpr int kMainMap = 1, kEmissionMap = 2, kDecalMap = 4;
  // `exactDepth`: impostors whose depth is worked out per pixel.
  Program& Variant(Kind kind, int maps, int fog, bool lit, bool solid = false,
                   bool exactDepth = false) {
    const uint32_t key = uint32_t(kind) | uint32_t(maps & 7) << 2 | uint32_t(fog & 3) << 5 |
                         uint32_t(lit) << 7 | uint32_t(solid) << 8 | uint32_t(exactDepth) << 9;
    Program& general = kind == Kind::Quad   ? quad
                       : kind == Kind::Mesh ? (maps ? meshTextured : mesh)
                                            : (maps ? sphereTextured : sphere);
    auto it = variants.find(key);
    if (it == variants.end()) {
      static const char* const kFogCurve[] = {"", "#define FOG_LINEAR 1\n", "#define FOG_EXP 1\n",
                                              "#define FOG_EXP2 1\n"};
      std::string defines = std::string("#define FOG_FIXED 1\n") + kFogCurve[fog & 3];
      if (kind == Kind::Quad) {
        if (solid) defines += "#define SOLID 1\n";
      } else {
        defines += lit ? "#define LIT_FIXED 1\n" : "#define LIT_FIXED 1\n#define UNLIT 1\n";
        // Only the textures the material has: a missing one would be the
        // white stand-in, read for every pixel.
        if (maps & kMainMap) defines += "#define MAIN_MAP 1\n";
        if (maps & kEmissionMap) defines += "#define EMISSION_MAP 1\n";
        if (maps & kDecalMap) defines += "#define DECAL_MAP 1\n";
        if (exactDepth) defines += "#define EXACT_DEPTH 1\n";
      }
      const char* vs = kind == Kind::Quad   ? shaders::kQuadVert
                       : kind == Kind::Mesh ? shaders::kMeshVert
                                            : shaders::kSphereVert;
      const char* fs = kind == Kind::Quad   ? shaders::kQuadFrag
                       : kind == Kind::Mesh ? shaders::kMeshFrag
                                            : shaders::kSphereFrag;
      Program built;
      std::string error;
      if (!Link(built, vs, fs, &error, defines)) {
        spdlog::warn("a specialised shader build failed, using the general one: {}", error);
        if (built.id) glDeleteProgram(built.id);
        built.id = 0;
      }
      it = variants.emplace(key, std::move(built)).first;
    }
    return it->second.id ? it->second : general;
  }
  static int Maps(const Material& mat) {
    return (mat.mainTex ? kMainMap : 0) | (mat.emissionMap ? kEmissionMap : 0) |
           (mat.decal ? kDecalMap : 0);
  }
  // A blended material whose colour has no alpha left draws nothing.
  static bool Clear(const Material& mat) {
    switch (mat.shader) {
      case ShaderKind::Transparent:
        return mat.albedo.a <= 0;
      case ShaderKind::AlphaBlended:
        return mat.tint.a <= 0;
      default:
        return false;
    }
  }
  StreamBuffer instances, quadVertices;
  GLuint instanceVbo = 0;  // this frame's buffer of `instances`
  GLuint sphereVao = 0, sphereQuadVbo = 0;
  GLuint quadVao = 0, quadIbo = 0;
  size_t quadIboQuads = 0;  // quads the index pattern covers
  GLuint whiteTex = 0;
  GLuint clearTex = 0;  // stands in for a missing mark: draws nothing
  Texture* defaultParticle = nullptr;
  Material particleMaterial{"Default-Particle"};

  // A draw group: the instances of one mesh with one material and tint,
  // drawn in one call. Groups keep their storage from frame to frame; one
  // that has drawn nothing for kGroupIdleFrames frames is released.
  struct Group {
    GroupKey key;
    bool impostor = false;
    std::vector<float> data;  // 16 floats per mesh instance, 8 per impostor
    // Impostors: the view depth of each one's nearest point and its index
    // in `data`; those that may cross a mesh's surface come first, with
    // their depth worked out per pixel (`exact` of them), the others after,
    // nearest first.
    std::vector<std::pair<float, uint32_t>> nearFirst;
    int exact = 0;
    int count = 0;
    int idleFrames = 0;
    float nearest = 0, farthest = 0;  // view depth of the instances
    size_t offset = 0;                // bytes into the instance buffer
  };
  static constexpr int kGroupIdleFrames = 120;
  std::vector<Group> groups;
  std::unordered_map<GroupKey, size_t, GroupKeyHash> groupIndex;
  std::vector<Group*> order;  // this frame's groups in drawing order
  // The meshes drawn this frame (not impostors), for the balls' depth: each
  // instance's bounding sphere, world-to-own-space matrix, how much that
  // matrix scales at most, and its mesh's surface grid.
  struct Solid {
    glm::vec3 center{0};
    float radius = 0;
    glm::mat4 toLocal{1};
    float localScale = 1;
    const SurfaceGrid* grid = nullptr;
  };
  std::vector<Solid> solids;
  // A grid per mesh, made when the mesh is first drawn (again when it has
  // changed); dropped with the draw groups.
  std::unordered_map<const Mesh*, std::pair<uint32_t, SurfaceGrid>> grids;
  const SurfaceGrid& GridOf(const Mesh& mesh) {
    auto& [version, grid] = grids[&mesh];
    if (version != mesh.version) {
      grid = SurfaceGrid(mesh);
      version = mesh.version;
    }
    return grid;
  }
  // Whether a ball may cross the surface of a mesh drawn this frame: a
  // ball clear of every surface is drawn at the depth of its nearest point
  // (see sphere.vert), which only a surface inside the ball could tell.
  bool MayCrossASurface(const glm::vec3& c, float r) const {
    for (const Solid& sd : solids) {
      const glm::vec3 d = c - sd.center;
      if (glm::dot(d, d) > (r + sd.radius) * (r + sd.radius)) continue;
      const glm::vec3 lc = glm::vec3(sd.toLocal * glm::vec4(c, 1));
      const glm::vec3 lr(r * sd.localScale);
      if (sd.grid->Touches(lc - lr, lc + lr)) return true;
    }
    return false;
  }
  std::vector<float> instanceData;

  // What the frame's camera sees, shared by the steps that draw the world.
  struct View {
    glm::mat4 view{1}, proj{1}, viewProj{1}, invView{1};
    glm::vec3 camPos{0}, camForward{0, 0, -1}, camRight{1, 0, 0}, camUp{0, 1, 0};
    Frustum frustum;
    float height = 1;
    glm::vec3 lightDir{0, -1, 0};
    Color lightColor, ambient, fogColor;
    float fogMode = 0;
  };

  DrawList world, screen;

  int drawCalls = 0;

  View MakeView(const Camera& cam, const glm::vec3& shake, int height) const {
    View v;
    // The view, with the screen shake in camera space.
    v.view =
        glm::translate(glm::mat4(1), -glm::vec3(shake.x, shake.y, -shake.z)) * cam.viewMatrix();
    v.proj = cam.projectionMatrix();
    v.viewProj = v.proj * v.view;
    v.invView = glm::inverse(v.view);
    v.camPos = glm::vec3(v.invView[3]);
    v.camForward = -glm::vec3(v.invView[2]);
    v.camRight = glm::vec3(v.invView[0]);
    v.camUp = glm::vec3(v.invView[1]);
    v.frustum = Frustum(v.viewProj);
    v.height = float(height);
    Light* light = Light::main();
    v.lightDir =
        light ? glm::normalize(light->direction()) : glm::normalize(glm::vec3(0.3f, -1, 0.5f));
    v.lightColor = light ? light->color * light->intensity : Color(0, 0, 0, 1);
    v.ambient = RenderSettings::ambientLight;
    v.fogMode = RenderSettings::fog ? float(int(RenderSettings::fogMode) + 1) : 0.f;
    v.fogColor = RenderSettings::fogColor;
    return v;
  }

  void SetCommonUniforms(Program& p, const View& v) {
    glUniform3f(p.U("uLightDir"), v.lightDir.x, v.lightDir.y, v.lightDir.z);
    glUniform3f(p.U("uLightColor"), v.lightColor.r, v.lightColor.g, v.lightColor.b);
    glUniform3f(p.U("uAmbient"), v.ambient.r, v.ambient.g, v.ambient.b);
    glUniform3f(p.U("uCamPos"), v.camPos.x, v.camPos.y, v.camPos.z);
    glUniform4f(p.U("uFogColor"), v.fogColor.r, v.fogColor.g, v.fogColor.b, v.fogColor.a);
    glUniform4f(p.U("uFog"), v.fogMode, RenderSettings::fogStartDistance,
                RenderSettings::fogEndDistance, RenderSettings::fogDensity);
  }

  // The material's colours, surface and textures, shared by the ball and mesh shaders.
  void SetMaterialUniforms(Program& p, const Material& mat, Color col, Color em, float lit) {
    glUniform1f(p.U("uLit"), lit);
    glUniform4f(p.U("uColor"), col.r, col.g, col.b, col.a);
    glUniform3f(p.U("uEmission"), em.r, em.g, em.b);
    glUniform1f(p.U("uMetallic"), mat.metallic);
    glUniform1f(p.U("uGloss"), mat.glossiness);
    glUniform1i(p.U("uMainTex"), 0);
    glUniform1i(p.U("uEmissionTex"), 1);
    glUniform1i(p.U("uDecalTex"), 2);
    Bind(0, mat.mainTex);
    Bind(1, mat.emissionMap);
    glActiveTexture(GL_TEXTURE2);
    if (mat.decal) {
      Upload(*mat.decal);
      glBindTexture(GL_TEXTURE_2D, mat.decal->gpuId);
    } else {
      glBindTexture(GL_TEXTURE_2D, clearTex);
    }
  }

  // Groups the mesh renderers by mesh, material and tint, culled by their
  // bounds, small meshes swapped for their coarse version; fills the
  // instance buffer and `order` (opaque near to far, then transparent far
  // to near).
  void BuildDrawGroups(const View& v) {
    for (auto& grp : groups) {
      grp.data.clear();
      grp.nearFirst.clear();
      grp.count = 0;
      grp.exact = 0;
    }
    solids.clear();
    const float pixelsPerUnitAtDepth1 = v.proj[1][1] * 0.5f * v.height;
    for (MeshRenderer* r : RenderWorld::Get().meshes) {
      Mesh* mesh = r->mesh;
      Material* mat = r->material;
      if (!mesh || !mat || mesh->indices.empty() || Clear(*mat)) continue;
      const glm::mat4 m = r->transform().localToWorldMatrix();
      const glm::vec3 c = glm::vec3(m * glm::vec4(mesh->boundsCenter, 1));
      const float scale = MaxScale(m);
      if (!v.frustum.Sphere(c, mesh->boundsRadius * scale)) continue;
      if (mesh->lod) {
        const float depth = std::max(1e-3f, glm::dot(c - v.camPos, v.camForward));
        if (2 * mesh->boundsRadius * scale * pixelsPerUnitAtDepth1 / depth < mesh->lodPixels)
          mesh = mesh->lod;
      }
      const GroupKey key{mesh, mat, PackColor(r->tint)};
      auto it = groupIndex.find(key);
      size_t gi;
      if (it == groupIndex.end()) {
        gi = groups.size();
        Group ng;
        ng.key = key;
        ng.impostor = mesh->sphereImpostor;
        groups.push_back(std::move(ng));
        groupIndex.emplace(key, gi);
      } else {
        gi = it->second;
      }
      Group& grp = groups[gi];
      const float depth = glm::dot(c - v.camPos, v.camForward);
      if (grp.impostor) {
        const glm::quat q = r->transform().rotation();
        const float rad = 0.5f * scale;
        grp.nearFirst.emplace_back(depth - rad, uint32_t(grp.count));
        grp.data.insert(grp.data.end(), {c.x, c.y, c.z, rad, q.x, q.y, q.z, q.w});
      } else {
        const float* p = glm::value_ptr(m);
        grp.data.insert(grp.data.end(), p, p + 16);
        const float minScale = std::sqrt(std::min({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])),
                                                   glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                                                   glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
        // A tenth more for a skewed matrix (a rotated child of a scaled parent).
        solids.push_back(Solid{c, mesh->boundsRadius * scale, glm::inverse(m),
                               1.1f / std::max(minScale, 1e-6f), &GridOf(*mesh)});
      }
      if (grp.count == 0 || depth < grp.nearest) grp.nearest = depth;
      if (grp.count == 0 || depth > grp.farthest) grp.farthest = depth;
      ++grp.count;
    }
    ReleaseIdleGroups(kGroupIdleFrames);
    order.clear();
    for (auto& grp : groups) {
      if (grp.count > 0) order.push_back(&grp);
    }
    // Opaque groups near to far, so hidden pixels fail the depth test before
    // shading; transparent ones far to near, for blending.
    std::sort(order.begin(), order.end(), [](const Group* a, const Group* b) {
      const bool ta = a->key.material->transparent(), tb = b->key.material->transparent();
      if (ta != tb) return !ta;
      if (ta) return a->farthest > b->farthest;
      return a->nearest < b->nearest;
    });
    // One instance buffer for every group, in drawing order.
    instanceData.clear();
    for (Group* grp : order) {
      grp->offset = instanceData.size() * sizeof(float);
      if (!grp->impostor) {
        instanceData.insert(instanceData.end(), grp->data.begin(), grp->data.end());
        continue;
      }
      // Balls that may cross a surface first, then the others nearest
      // first: their quads are drawn at the depth of their nearest point,
      // and the ones behind fail the depth test before shading.
      auto& list = grp->nearFirst;
      const auto crossing = std::partition(list.begin(), list.end(), [&](const auto& e) {
        const float* b = grp->data.data() + size_t(e.second) * 8;
        return MayCrossASurface(glm::vec3(b[0], b[1], b[2]), b[3]);
      });
      grp->exact = int(crossing - list.begin());
      // Blended balls (no depth written) far to near instead.
      if (grp->key.material->transparent())
        std::sort(crossing, list.end(), std::greater<>());
      else
        std::sort(crossing, list.end());
      for (const auto& [depthNear, i] : list) {
        const auto from = grp->data.begin() + std::ptrdiff_t(i) * 8;
        instanceData.insert(instanceData.end(), from, from + 8);
      }
    }
    instanceVbo = instances.Write(instanceData.data(), instanceData.size() * sizeof(float));
  }

  // Draws the groups: impostor groups as camera-facing quads, the others as
  // instanced meshes.
  void DrawGroups(const View& v, FrameStats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the view flips z, which mirrors the winding
    const glm::mat3 eyeToWorld = glm::mat3(v.invView);
    const glm::vec3 lightDirEye = glm::mat3(v.view) * v.lightDir;
    const glm::vec3 upEye = glm::mat3(v.view) * glm::vec3(0, 1, 0);
    for (Group* grp : order) {
      Material& mat = *grp->key.material;
      const uint32_t packed = grp->key.tint;
      const Color tint = Color::FromBytes(int(packed & 255), int((packed >> 8) & 255),
                                          int((packed >> 16) & 255), int(packed >> 24));
      const bool additive = mat.shader == ShaderKind::Additive;
      const bool particleLike = additive || mat.shader == ShaderKind::AlphaBlended;
      Color col = particleLike ? mat.tint * 2.f : mat.albedo;
      col = Color(col.r * tint.r, col.g * tint.g, col.b * tint.b, col.a * tint.a);
      if (mat.transparent()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      const float lit =
          (mat.shader == ShaderKind::Standard || mat.shader == ShaderKind::Transparent) ? 1.f : 0.f;
      const Color em = particleLike ? Color(0, 0, 0, 1) : mat.emission;
      if (grp->impostor) {
        // The balls that may cross a surface with their depth per pixel,
        // then the others at the depth of their nearest point.
        for (int part = 0; part < 2; ++part) {
          const int first = part == 0 ? 0 : grp->exact;
          const int count = part == 0 ? grp->exact : grp->count - grp->exact;
          if (count == 0) continue;
          Program& p =
              Variant(Kind::Sphere, Maps(mat), int(v.fogMode), lit > 0.5f, false, part == 0);
          glUseProgram(p.id);
          SetCommonUniforms(p, v);
          glDisable(GL_CULL_FACE);
          glUniformMatrix4fv(p.U("uView"), 1, GL_FALSE, glm::value_ptr(v.view));
          glUniformMatrix4fv(p.U("uProj"), 1, GL_FALSE, glm::value_ptr(v.proj));
          glUniformMatrix3fv(p.U("uEyeToWorld"), 1, GL_FALSE, glm::value_ptr(eyeToWorld));
          glUniform3fv(p.U("uLightDirEye"), 1, glm::value_ptr(lightDirEye));
          glUniform3fv(p.U("uUpEye"), 1, glm::value_ptr(upEye));
          glUniform1f(p.U("uViewportH"), v.height);
          const float texSize =
              mat.mainTex ? float(std::max(mat.mainTex->width(), mat.mainTex->height())) : 1.f;
          glUniform1f(p.U("uTexSize"), texSize);
          if (mat.decal) {
            // The mark spans the outline where the textures wrap round the
            // whole ball: its mip level from the textures' one.
            const float markSize = float(std::max(mat.decal->width(), mat.decal->height()));
            glUniform1f(p.U("uDecalLodBias"), std::log2(2.f * markSize / texSize));
          }
          SetMaterialUniforms(p, mat, col, em, lit);
          glBindVertexArray(sphereVao);
          glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
          const size_t at = grp->offset + size_t(first) * 32;
          glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, (void*)at);
          glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, (void*)(at + 16));
          glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
          ++drawCalls;
        }
        stats.impostors += grp->count;
      } else {
        Program& p = Variant(Kind::Mesh, Maps(mat), int(v.fogMode), lit > 0.5f);
        glUseProgram(p.id);
        SetCommonUniforms(p, v);
        if (mat.transparent())
          glDisable(GL_CULL_FACE);
        else
          glEnable(GL_CULL_FACE);
        glUniformMatrix4fv(p.U("uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
        glUniformMatrix4fv(p.U("uView"), 1, GL_FALSE, glm::value_ptr(v.view));
        glUniform2f(p.U("uTiling"), mat.tiling.x, mat.tiling.y);
        SetMaterialUniforms(p, mat, col, em, lit);
        Upload(*grp->key.mesh);
        glBindVertexArray(grp->key.mesh->gpuVao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (int i = 0; i < 4; ++i)
          glVertexAttribPointer(GLuint(3 + i), 4, GL_FLOAT, GL_FALSE, 64,
                                (void*)(grp->offset + size_t(i) * 16));
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(grp->key.mesh->indices.size()),
                                GL_UNSIGNED_INT, nullptr, grp->count);
        stats.meshInstances += grp->count;
        ++drawCalls;
      }
    }
    glBindVertexArray(0);
  }

  // Trails as strips from each trail's ring of past positions, facing the
  // camera, into the world quad list.
  void AddTrails(const View& v) {
    const double now = Time::time();
    for (TrailRenderer* tr : RenderWorld::Get().trails) {
      tr->Sample(now);
      const int n = tr->count();
      if (n < 1) continue;
      Material* mat = tr->material;
      const Color base =
          mat ? (mat->shader == ShaderKind::Additive || mat->shader == ShaderKind::AlphaBlended
                     ? mat->tint * 2.f
                     : mat->albedo)
              : Color(1, 1, 1, 1);
      const BlendMode blend =
          mat && mat->shader == ShaderKind::Additive ? BlendMode::Additive : BlendMode::Alpha;
      Texture* tex = mat ? mat->mainTex : nullptr;
      const QuadMode mode = tex ? QuadMode::Sprite : QuadMode::Solid;
      // Points from the head (the object now) back to the oldest sample.
      TrailPoint all[TrailRenderer::kCapacity + 1];
      int m = 0;
      all[m++] = TrailPoint{tr->transform().position(), 0.f};
      for (int i = n - 1; i >= 0; --i) {
        const auto& p = tr->point(i);
        if (glm::distance(p.pos, all[m - 1].pos) < 1e-4f) continue;
        all[m++] = TrailPoint{p.pos, float(now - p.time)};
      }
      if (m < 2) continue;
      // A trail wholly outside the view adds no quads.
      glm::vec3 lo = all[0].pos, hi = all[0].pos;
      for (int i = 1; i < m; ++i) {
        lo = glm::min(lo, all[i].pos);
        hi = glm::max(hi, all[i].pos);
      }
      const float halfWidth = 0.5f * std::max(tr->startWidth, tr->endWidth);
      if (!v.frustum.Sphere(0.5f * (lo + hi), 0.5f * glm::length(hi - lo) + halfWidth)) continue;
      const float life = std::max(1e-3f, tr->time);
      // The ribbon through the points it bends at: off by a tenth of its
      // half width at most, its width and fade off by 2 % of their range.
      TrailPoint pts[TrailRenderer::kCapacity + 1];
      m = SimplifyTrail(all, m, 0.1f * halfWidth, 0.02f * life, pts);
      glm::vec3 prevL(0), prevR(0);
      uint32_t prevC = 0;
      float prevU = 0;
      for (int i = 0; i < m; ++i) {
        const float a = std::clamp(pts[i].age / life, 0.f, 1.f);
        const float w = (tr->startWidth + (tr->endWidth - tr->startWidth) * a) * 0.5f;
        const glm::vec3 dirSeg =
            i + 1 < m ? pts[i].pos - pts[i + 1].pos : pts[i - 1].pos - pts[i].pos;
        glm::vec3 side = glm::cross(dirSeg, v.camPos - pts[i].pos);
        const float sl = glm::length(side);
        side = sl > 1e-6f ? side / sl * w : v.camRight * w;
        const Color gc = Color::Lerp(tr->startColor, tr->endColor, a);
        const uint32_t c =
            PackColor(Color(gc.r * base.r, gc.g * base.g, gc.b * base.b, gc.a * base.a));
        const glm::vec3 L = pts[i].pos - side, R = pts[i].pos + side;
        if (i > 0) {
          const glm::vec3 q[4] = {prevL, prevR, R, L};
          const glm::vec2 uv[4] = {{prevU, 0}, {prevU, 1}, {a, 1}, {a, 0}};
          // The colour runs along the strip from point to point.
          const uint32_t cols[4] = {prevC, prevC, c, c};
          world.Quad(q, uv, cols, tex, mode, blend);
        }
        prevL = L;
        prevR = R;
        prevC = c;
        prevU = a;
      }
    }
  }

  // Particles as camera-facing quads into the world quad list.
  void AddParticles(const View& v) {
    for (ParticleBurst* pb : RenderWorld::Get().particles) {
      if (pb->particles().empty()) continue;
      Material* mat = pb->material ? pb->material : &particleMaterial;
      Texture* tex = mat->mainTex ? mat->mainTex : (pb->texture ? pb->texture : defaultParticle);
      const bool particleShader =
          mat->shader == ShaderKind::Additive || mat->shader == ShaderKind::AlphaBlended;
      const Color base = particleShader ? mat->tint * 2.f : mat->albedo;
      const bool additive =
          pb->material ? mat->shader == ShaderKind::Additive : pb->blend != "Alpha";
      const BlendMode blend = additive ? BlendMode::Additive : BlendMode::Alpha;
      for (const auto& p : pb->particles()) {
        const glm::vec3 c = pb->ParticleWorld(p);
        const float s = pb->ParticleSize(p) * 0.5f;
        if (s <= 0 || !v.frustum.Sphere(c, s * 1.5f)) continue;
        const float cr = std::cos(p.rot) * s, sr = std::sin(p.rot) * s;
        const glm::vec3 ax = v.camRight * cr + v.camUp * sr, ay = -v.camRight * sr + v.camUp * cr;
        const glm::vec3 q[4] = {c - ax - ay, c + ax - ay, c + ax + ay, c - ax + ay};
        const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const Color pc = pb->ParticleColor(p);
        world.Quad(q, uv,
                   PackColor(Color(pc.r * base.r, pc.g * base.g, pc.b * base.b, pc.a * base.a)),
                   tex, QuadMode::Sprite, blend);
      }
    }
  }

  // Releases the groups that have drawn nothing for `frames` frames (all the
  // empty ones when 0), so meshes and materials no longer shown leave no
  // storage behind.
  void ReleaseIdleGroups(int frames) {
    bool released = false;
    for (size_t i = 0; i < groups.size();) {
      Group& grp = groups[i];
      grp.idleFrames = grp.count > 0 ? 0 : grp.idleFrames + 1;
      if (grp.count == 0 && grp.idleFrames > frames) {
        groups[i] = std::move(groups.back());
        groups.pop_back();
        released = true;
      } else {
        ++i;
      }
    }
    if (frames == 0) grids.clear();  // meshes may go with the assets
    if (!released) return;
    groupIndex.clear();
    for (size_t i = 0; i < groups.size(); ++i) groupIndex.emplace(groups[i].key, i);
  }

  // The world quad list (trails, particles, world passes), depth tested
  // without writing depth, in the order added.
  void DrawWorldQuads(const View& v, FrameStats& stats) {
    if (world.commands.empty()) return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    DrawQuads(world, int(v.fogMode), [&](Program& p) {
      SetCommonUniforms(p, v);
      glUniformMatrix4fv(p.U("uMVP"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
      glUniform1f(p.U("uUseFog"), 1.f);
    });
    stats.quads += int(world.quadCount());
  }

  // The screen quad list (the UI canvases, overlays) in pixels, origin at
  // the bottom left.
  void DrawScreenQuads(int width, int height, FrameStats& stats) {
    if (screen.commands.empty()) return;
    const glm::mat4 ortho = glm::ortho(0.f, float(width), 0.f, float(height), -1.f, 1.f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    DrawQuads(screen, 0, [&](Program& p) {
      glUniformMatrix4fv(p.U("uMVP"), 1, GL_FALSE, glm::value_ptr(ortho));
      glUniform1f(p.U("uUseFog"), 0.f);
      glUniform4f(p.U("uFog"), 0, 0, 0, 0);
    });
    stats.quads += int(screen.quadCount());
  }

  // Streams a quad list and draws it command by command; a command of solid
  // colours only (no sprite, no glyph) takes the build without the texture
  // and glyph paths. `setUp` sets a program's uniforms when it is first used.
  template <typename SetUp>
  void DrawQuads(DrawList& list, int fog, SetUp&& setUp) {
    glBindVertexArray(quadVao);
    quadVertices.Write(list.vertices.data(), list.vertices.size() * sizeof(DrawVertex));
    PointQuadAttributes();
    CoverQuads(list.quadCount());
    Program* setUpFor[2] = {nullptr, nullptr};
    Program* current = nullptr;
    for (const DrawCommand& cmd : list.commands) {
      if (!cmd.quadCount) continue;
      const bool solid = !cmd.texture && !cmd.font;
      Program& p = Variant(Kind::Quad, 0, fog, true, solid);
      if (&p != current) {
        glUseProgram(p.id);
        current = &p;
        if (setUpFor[solid] != &p) {
          setUp(p);
          glUniform1i(p.U("uTex"), 0);
          glUniform1i(p.U("uFont"), 1);
          setUpFor[solid] = &p;
        }
      }
      glBlendFunc(GL_SRC_ALPHA, cmd.blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      glUniform1f(p.U("uAdditive"), cmd.blend == BlendMode::Additive ? 1.f : 0.f);
      if (cmd.scissor.z >= 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(cmd.scissor.x, cmd.scissor.y, cmd.scissor.z, cmd.scissor.w);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      Bind(0, cmd.texture);
      Bind(1, cmd.font);
      glDrawElements(GL_TRIANGLES, GLsizei(cmd.quadCount * 6), GL_UNSIGNED_INT,
                     (void*)(size_t(cmd.firstQuad) * 6 * sizeof(uint32_t)));
      ++drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
  }

  // The quad VAO's attributes, read from the buffer bound to GL_ARRAY_BUFFER.
  void PointQuadAttributes() {
    const GLsizei stride = sizeof(DrawVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, pos));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, uv));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          (void*)offsetof(DrawVertex, color));
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          (void*)offsetof(DrawVertex, outline));
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, mode));
    glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, stride,
                          (void*)offsetof(DrawVertex, outlineWidth));
  }

  // Grows the quad index pattern (bound in the quad VAO) to `quads` quads.
  void CoverQuads(size_t quads) {
    if (quads <= quadIboQuads) return;
    quadIboQuads = std::max({quads, quadIboQuads * 2, size_t(1024)});
    std::vector<uint32_t> idx(quadIboQuads * 6);
    for (size_t q = 0; q < quadIboQuads; ++q) {
      const uint32_t b = uint32_t(q * 4);
      const uint32_t six[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      std::copy(six, six + 6, idx.begin() + std::ptrdiff_t(q * 6));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
  }

  void Upload(const Texture& t) {
    const_cast<Texture&>(t).Realize();
    if (t.gpuId && t.gpuVersion == t.version) return;
    if (!t.gpuId) glGenTextures(1, &t.gpuId);
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool one = t.channels() == 1;
    glTexImage2D(GL_TEXTURE_2D, 0, one ? GL_R8 : GL_RGBA8, t.width(), t.height(), 0,
                 one ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
    const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const bool mips = t.mipmaps && t.linearFilter;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.linearFilter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mips ? GL_LINEAR_MIPMAP_LINEAR : (t.linearFilter ? GL_LINEAR : GL_NEAREST));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mips ? t.maxMipLevel : 0);
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    t.gpuVersion = t.version;
  }

  void Bind(int unit, const Texture* t) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (t) {
      Upload(*t);
      glBindTexture(GL_TEXTURE_2D, t->gpuId);
    } else {
      glBindTexture(GL_TEXTURE_2D, whiteTex);
    }
  }

  void Upload(const Mesh& m) {
    if (m.gpuVao && m.gpuVersion == m.version) return;
    if (!m.gpuVao) {
      glGenVertexArrays(1, &m.gpuVao);
      glGenBuffers(1, &m.gpuVbo);
      glGenBuffers(1, &m.gpuIbo);
    }
    glBindVertexArray(m.gpuVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          (void*)offsetof(Vertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          (void*)offsetof(Vertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    for (int i = 0; i < 4; ++i) {
      glEnableVertexAttribArray(GLuint(3 + i));
      glVertexAttribDivisor(GLuint(3 + i), 1);
    }
    glBindVertexArray(0);
    m.gpuVersion = m.version;
  }
};

Renderer& Renderer::Get() {
  static Renderer r;
  // Adding is idempotent; a new engine (the next test) gets it too.
  if (Engine* e = Engine::current()) e->AddModule(&r);
  return r;
}

bool Renderer::InitGraphics(std::string* error) {
  if (ready_) return true;
#if defined(__EMSCRIPTEN__)
  const int version = 33;  // the page only starts with a WebGL 2 context, which has all we use
#else
  const int version = epoxy_gl_version();
#endif
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  glVersion_ = std::string(ver ? ver : "?") + " (" + (renderer ? renderer : "?") + ", " +
               (vendor ? vendor : "?") + ")";
  if (version < 33) {
    *error = "OpenGL 3.3 is needed, but the driver offers " + std::to_string(version / 10) + "." +
             std::to_string(version % 10) + ": " + glVersion_;
    return false;
  }
  spdlog::info("OpenGL {}", glVersion_);
  impl_ = new Impl();
  Impl& g = *impl_;
  const char* textured = "#define TEXTURED 1\n";
  if (!Link(g.mesh, shaders::kMeshVert, shaders::kMeshFrag, error) ||
      !Link(g.meshTextured, shaders::kMeshVert, shaders::kMeshFrag, error, textured) ||
      !Link(g.sphere, shaders::kSphereVert, shaders::kSphereFrag, error) ||
      !Link(g.sphereTextured, shaders::kSphereVert, shaders::kSphereFrag, error, textured) ||
      !Link(g.quad, shaders::kQuadVert, shaders::kQuadFrag, error)) {
    *error = "cannot build the shaders: " + *error;
    delete impl_;
    impl_ = nullptr;
    return false;
  }
  g.instances.Create();
  g.quadVertices.Create();
  // Impostor quad: corners in [-1, 1].
  glGenVertexArrays(1, &g.sphereVao);
  glGenBuffers(1, &g.sphereQuadVbo);
  glBindVertexArray(g.sphereVao);
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBindBuffer(GL_ARRAY_BUFFER, g.sphereQuadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribDivisor(2, 1);
  // Quad lists.
  glGenVertexArrays(1, &g.quadVao);
  glGenBuffers(1, &g.quadIbo);
  glBindVertexArray(g.quadVao);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.quadIbo);
  for (GLuint a = 0; a < 6; ++a) glEnableVertexAttribArray(a);
  glBindVertexArray(0);
  // A white texture stands in for missing ones.
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                             255, 255, 255, 255, 255, 255, 255, 255};
  glGenTextures(1, &g.whiteTex);
  glBindTexture(GL_TEXTURE_2D, g.whiteTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const uint8_t clear[16] = {};
  glGenTextures(1, &g.clearTex);
  glBindTexture(GL_TEXTURE_2D, g.clearTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.defaultParticle = TextureLibrary::Get().Find("softcircle");
  g.particleMaterial.shader = ShaderKind::Additive;
  g.particleMaterial.mainTex = nullptr;  // the burst's own texture, else soft dots
  ready_ = true;
  SetGauge("draw_calls", [] { return double(Renderer::Get().lastFrame().drawCalls); });
  return true;
}

void Renderer::ShutdownGraphics() {
  // Objects die with the context.
  LoseGraphics();
}

bool Renderer::RestoreGraphics(std::string* error) {
  LoseGraphics();
  if (!InitGraphics(error)) return false;
  spdlog::info("graphics rebuilt on a new context");
  return true;
}

void Renderer::LoseGraphics() {
  if (!ready_) return;
  // Forget the handles so the next context uploads again.
  MeshLibrary::Get().ForEach([](Mesh& m) { m.gpuVao = m.gpuVbo = m.gpuIbo = m.gpuVersion = 0; });
  TextureLibrary::Get().ForEach([](Texture& t) { t.gpuId = t.gpuVersion = 0; });
  delete impl_;
  impl_ = nullptr;
  ready_ = false;
}

void Renderer::SetDrawableSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  Screen::SetSize(width_, height_);
}

int Renderer::AddWorldPass(WorldPass pass) {
  passes_.push_back(Pass{nextPass_, 0, std::move(pass), nullptr});
  return nextPass_++;
}

int Renderer::AddScreenPass(int order, ScreenPass pass) {
  passes_.push_back(Pass{nextPass_, order, nullptr, std::move(pass)});
  std::stable_sort(passes_.begin(), passes_.end(),
                   [](const Pass& a, const Pass& b) { return a.order < b.order; });
  return nextPass_++;
}

void Renderer::RemovePass(int id) {
  passes_.erase(
      std::remove_if(passes_.begin(), passes_.end(), [&](const Pass& p) { return p.id == id; }),
      passes_.end());
}

void Renderer::EndFrame() {
  if (ready_) Render();
}

void Renderer::UnloadUnusedAssets() {
  // Frees the GPU copies of textures that no material or sprite shows. The
  // textures themselves stay (components may hold them to swap in later)
  // and upload again when next drawn.
  if (!ready_) return;
  // Draw groups that drew nothing last frame may point at what goes now.
  impl_->ReleaseIdleGroups(0);
  std::vector<const Texture*> used;
  MaterialLibrary::Get().ForEach([&](Material& m) {
    used.push_back(m.mainTex);
    used.push_back(m.emissionMap);
    used.push_back(m.decal);
  });
  int n = 0;
  TextureLibrary::Get().ForEach([&](Texture& t) {
    if (!t.gpuId || t.sourceFile.empty() || SpriteLibrary::Get().UsesTexture(&t)) return;
    if (std::find(used.begin(), used.end(), &t) != used.end()) return;
    glDeleteTextures(1, &t.gpuId);
    t.gpuId = t.gpuVersion = 0;
    ++n;
  });
  if (n) spdlog::debug("freed {} unused textures from the GPU", n);
}

void Renderer::Render() {
  const auto t0 = std::chrono::steady_clock::now();
  Impl& g = *impl_;
  g.drawCalls = 0;
  // The figures of this frame build up in `stats`; stats_ keeps the last
  // complete frame's for readers during the frame (the overlay).
  FrameStats stats;
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  Camera* cam = Camera::main();
  const Color bg = cam ? cam->backgroundColor : Color(0.05f, 0.05f, 0.07f, 1);
  glClearColor(bg.r, bg.g, bg.b, 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  g.world.Clear();
  g.screen.Clear();
  if (cam) {
    const Impl::View view = g.MakeView(*cam, shake_, height_);
    // 1) The meshes, grouped and instanced.
    g.BuildDrawGroups(view);
    g.DrawGroups(view, stats);
    // 2) Trails, particles and the world passes as camera-facing quads.
    g.AddTrails(view);
    g.AddParticles(view);
    for (auto& pass : passes_) {
      if (pass.world) pass.world(g.world, *cam);
    }
    g.DrawWorldQuads(view, stats);
  }
  // 3) The screen passes, in pixels.
  for (auto& pass : passes_) {
    if (pass.screen) pass.screen(g.screen);
  }
  g.DrawScreenQuads(width_, height_, stats);

  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  stats.drawCalls = g.drawCalls;
  stats.drawGroups = int(g.groups.size());
  stats.cpuMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  stats_ = stats;
}

bool Renderer::WriteScreenshot(const std::filesystem::path& file, std::string* error) {
  if (!ready_) {
    if (error) *error = "no graphics context";
    return false;
  }
  std::vector<uint8_t> px(size_t(width_) * size_t(height_) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The window has no alpha worth keeping.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return WritePng(file, width_, height_, px.data(), error);
}

}  // namespace md
