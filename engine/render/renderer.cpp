#include "engine/render/renderer.h"

#include <spdlog/spdlog.h>

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/render/trail_renderer.h"

namespace md {

namespace {

// Shader bodies stay inside GLSL ES 3.00; only the header differs between
// desktop and phone builds (there: "#version 300 es" and a default float
// precision line).
#if defined(__EMSCRIPTEN__)
const char* kVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
const char* kVersion = "#version 330 core\n";
#endif

const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
uniform vec2 uTiling;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  // The cofactor matrix: the inverse transpose up to scale, without a division.
  mat3 a = mat3(m);
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  vNormal = cof * aNormal;
  vUV = aUV * uTiling;
  gl_Position = uViewProj * w;
}
)";

// Shared lighting: a soft directional light, a sky/ground ambient, a
// Blinn-Phong highlight driven by glossiness, a rim, emission and fog.
const char* kLighting = R"(
uniform vec3 uLightDir;     // the direction the light travels (world)
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec4 uFogColor;
uniform vec4 uFog;          // mode (0 off, 1 linear, 2 exp, 3 exp2), start, end, density
uniform float uLit;
vec3 Shade(vec3 albedo, vec3 n, vec3 v, float metallic, float gloss) {
  if (uLit < 0.5) return albedo;
  vec3 l = -uLightDir;
  float ndl = dot(n, l);
  float diffuse = clamp(ndl * 0.75 + 0.25, 0.0, 1.0);
  vec3 sky = uAmbient * 1.15;
  vec3 ground = uAmbient * 0.6;
  vec3 ambient = mix(ground, sky, n.y * 0.5 + 0.5);
  vec3 h = normalize(l + v);
  float power = exp2(gloss * 6.0 + 2.0);
  float specular = pow(max(dot(n, h), 0.0), power) * (0.15 + gloss * 0.85) * step(0.0, ndl);
  vec3 specColor = mix(vec3(0.25), albedo, metallic);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * 0.25;
  vec3 base = albedo * (1.0 - metallic * 0.6);
  return base * (ambient + diffuse * uLightColor) + specular * specColor * uLightColor + rim * (ambient + uLightColor) * albedo;
}
float FogFactor(float d) {
  if (uFog.x < 0.5) return 1.0;
  if (uFog.x < 1.5) return clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0);
  if (uFog.x < 2.5) return clamp(exp(-uFog.w * d), 0.0, 1.0);
  float e = uFog.w * d;
  return clamp(exp(-e * e), 0.0, 1.0);
}
)";

const char* kMeshFS = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uMetallic;
uniform float uGloss;
uniform sampler2D uMainTex;
uniform sampler2D uEmissionTex;
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCamPos - vWorld);
  vec4 tex = texture(uMainTex, vUV);
  vec4 albedo = uColor * tex;
  vec3 c = Shade(albedo.rgb, n, v, uMetallic, uGloss) + uEmission * texture(uEmissionTex, vUV).rgb;
  float f = FogFactor(length(vWorld - uCamPos));
  oColor = vec4(mix(uFogColor.rgb, c, f), albedo.a);
}
)";

const char* kSphereVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iSphere;   // centre (world), radius
layout(location = 2) in vec4 iRot;      // orientation quaternion (x, y, z, w)
uniform mat4 uView;
uniform mat4 uProj;
uniform float uViewportH;
uniform float uTexSize;
out vec3 vEyePos;
out vec3 vEyeCenter;
out float vRadius;
out vec4 vRot;
out float vLod;
void main() {
  vec3 c = (uView * vec4(iSphere.xyz, 1.0)).xyz;
  float r = iSphere.w;
  float d = max(length(c), r * 1.001);
  // The sphere's outline seen from the eye is wider than its radius.
  float s = r * d / sqrt(max(d * d - r * r, 1e-8)) * 1.05;
  vec3 dir = c / d;
  vec3 side = abs(dir.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 right = normalize(cross(dir, side));
  vec3 up = cross(right, dir);
  vec3 p = c + (right * aCorner.x + up * aCorner.y) * s;
  vEyePos = p;
  vEyeCenter = c;
  vRadius = r;
  vRot = iRot;
  float pixels = 2.0 * r * uProj[1][1] / max(-c.z, 1e-3) * uViewportH * 0.5;
  vLod = max(0.0, log2(uTexSize / max(pixels * 2.0, 1.0)));
  gl_Position = uProj * vec4(p, 1.0);
}
)";

const char* kSphereFS = R"(
in vec3 vEyePos;
in vec3 vEyeCenter;
in float vRadius;
in vec4 vRot;
in float vLod;
uniform mat4 uProj;
uniform mat3 uEyeToWorld;
uniform vec3 uLightDirEye;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uMetallic;
uniform float uGloss;
uniform float uHasTex;
uniform sampler2D uMainTex;
uniform sampler2D uEmissionTex;
out vec4 oColor;
vec3 Unrotate(vec4 q, vec3 v) {
  vec3 u = -q.xyz;
  return v + 2.0 * cross(u, cross(u, v) + q.w * v);
}
void main() {
  vec3 dir = normalize(vEyePos);
  float b = dot(dir, vEyeCenter);
  float disc = b * b - (dot(vEyeCenter, vEyeCenter) - vRadius * vRadius);
  if (disc < 0.0) discard;
  float t = b - sqrt(disc);
  vec3 hit = dir * t;
  vec3 nEye = (hit - vEyeCenter) / vRadius;
  vec4 clip = uProj * vec4(hit, 1.0);
  gl_FragDepth = clamp((clip.z / clip.w) * 0.5 + 0.5, 0.0, 1.0);
  vec3 n = uEyeToWorld * nEye;
  vec3 v = uEyeToWorld * (-dir);
  vec4 tex = vec4(1.0);
  vec3 emissionTex = vec3(1.0);
  if (uHasTex > 0.5) {
    vec3 o = Unrotate(vRot, n);
    vec2 uv = vec2(atan(o.z, o.x) * 0.15915494 + 0.5, acos(clamp(o.y, -1.0, 1.0)) * 0.31830989);
    tex = textureLod(uMainTex, uv, vLod);
    emissionTex = textureLod(uEmissionTex, uv, vLod).rgb;
  }
  vec4 albedo = uColor * tex;
  vec3 c = Shade(albedo.rgb, n, v, uMetallic, uGloss) + uEmission * emissionTex;
  float f = FogFactor(t);
  oColor = vec4(mix(uFogColor.rgb, c, f), albedo.a);
}
)";

const char* kQuadVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in float aMode;
layout(location = 5) in float aOutlineWidth;
uniform mat4 uMVP;
out vec2 vUV;
out vec4 vColor;
out vec4 vOutline;
out float vMode;
out float vOutlineWidth;
out vec3 vPos;
void main() {
  vUV = aUV;
  vColor = aColor;
  vOutline = aOutline;
  vMode = aMode;
  vOutlineWidth = aOutlineWidth;
  vPos = aPos;
  gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

const char* kQuadFS = R"(
in vec2 vUV;
in vec4 vColor;
in vec4 vOutline;
in float vMode;
in float vOutlineWidth;
in vec3 vPos;
uniform sampler2D uTex;
uniform sampler2D uFont;
uniform float uUseFog;
uniform float uAdditive;
out vec4 oColor;
void main() {
  vec4 c;
  if (vMode < 0.5) {
    c = texture(uTex, vUV) * vColor;
  } else if (vMode < 1.5) {
    float d = texture(uFont, vUV).r;
    float w = max(fwidth(d) * 0.7, 1e-3);
    float inside = smoothstep(0.5 - w, 0.5 + w, d);
    if (vOutlineWidth > 0.0) {
      float outer = smoothstep(0.5 - vOutlineWidth - w, 0.5 - vOutlineWidth + w, d);
      vec4 fill = vec4(vColor.rgb, vColor.a);
      vec4 line = vec4(vOutline.rgb, vOutline.a * vColor.a);
      c = mix(line, fill, inside);
      c.a *= outer;
    } else {
      c = vec4(vColor.rgb, vColor.a * inside);
    }
  } else {
    c = vColor;
  }
  if (uUseFog > 0.5) {
    float f = FogFactor(length(vPos - uCamPos));
    c.rgb = uAdditive > 0.5 ? c.rgb * f : mix(uFogColor.rgb, c.rgb, f);
  }
  if (c.a <= 0.002) discard;
  oColor = c;
}
)";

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

bool Link(Program& prog, const std::string& vs, const std::string& fs, std::string* error) {
  const GLuint v = Compile(GL_VERTEX_SHADER, kVersion + vs, error);
  if (!v) return false;
  const GLuint f = Compile(GL_FRAGMENT_SHADER, kVersion + fs, error);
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
  return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                             glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

struct Frustum {
  glm::vec4 planes[6];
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

}  // namespace

struct Renderer::Impl {
  Program mesh, sphere, quad;
  GLuint instanceVbo = 0;
  GLuint sphereVao = 0, sphereQuadVbo = 0;
  GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
  GLuint whiteTex = 0;
  Texture* defaultParticle = nullptr;
  Material particleMaterial{"Default-Particle"};

  struct Group {
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    uint32_t tint = 0;
    bool impostor = false;
    std::vector<float> data;  // 16 floats per mesh instance, 8 per impostor
    int count = 0;
    float nearest = 0, farthest = 0;  // view depth of the instances
    size_t offset = 0;  // bytes into the instance buffer
  };
  std::vector<Group> groups;
  std::unordered_map<uint64_t, size_t> groupIndex;
  std::vector<float> instanceData;
  size_t instanceCapacity = 0;

  DrawList world, screen;
  size_t quadVboCapacity = 0, quadIboCapacity = 0;

  int drawCalls = 0;

  // Streams a quad list and draws it command by command.
  void DrawQuads(Program& p, DrawList& list) {
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    const size_t vb = list.vertices.size() * sizeof(DrawVertex), ib = list.indices.size() * sizeof(uint32_t);
    if (vb > quadVboCapacity) quadVboCapacity = std::max(vb, quadVboCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVboCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vb), list.vertices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    if (ib > quadIboCapacity) quadIboCapacity = std::max(ib, quadIboCapacity * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIboCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ib), list.indices.data());
    glUniform1i(p.U("uTex"), 0);
    glUniform1i(p.U("uFont"), 1);
    for (const DrawCommand& cmd : list.commands) {
      if (!cmd.indexCount) continue;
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
      glDrawElements(GL_TRIANGLES, GLsizei(cmd.indexCount), GL_UNSIGNED_INT,
                     (void*)(size_t(cmd.firstIndex) * sizeof(uint32_t)));
      ++drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
  }

  void Upload(const Texture& t) {
    const_cast<Texture&>(t).Realize();
    if (t.gpuId && t.gpuVersion == t.version) return;
    if (!t.gpuId) glGenTextures(1, &t.gpuId);
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool one = t.channels() == 1;
    glTexImage2D(GL_TEXTURE_2D, 0, one ? GL_R8 : GL_RGBA8, t.width(), t.height(), 0, one ? GL_RED : GL_RGBA,
                 GL_UNSIGNED_BYTE, t.pixels().data());
    const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const bool mips = t.mipmaps && t.linearFilter;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.linearFilter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mips ? GL_LINEAR_MIPMAP_LINEAR : (t.linearFilter ? GL_LINEAR : GL_NEAREST));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mips ? (t.name() == "ui-atlas" ? 3 : 1000) : 0);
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
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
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
  glVersion_ = std::string(ver ? ver : "?") + " (" + (renderer ? renderer : "?") + ", " + (vendor ? vendor : "?") + ")";
  if (version < 33) {
    *error = "OpenGL 3.3 is needed, but the driver offers " + std::to_string(version / 10) + "." +
             std::to_string(version % 10) + ": " + glVersion_;
    return false;
  }
  spdlog::info("OpenGL {}", glVersion_);
  impl_ = new Impl();
  Impl& g = *impl_;
  const std::string lighting = kLighting;
  if (!Link(g.mesh, lighting + kMeshVS, lighting + kMeshFS, error) ||
      !Link(g.sphere, lighting + kSphereVS, lighting + kSphereFS, error) ||
      !Link(g.quad, kQuadVS, lighting + kQuadFS, error)) {
    *error = "cannot build the shaders: " + *error;
    delete impl_;
    impl_ = nullptr;
    return false;
  }
  glGenBuffers(1, &g.instanceVbo);
  // Impostor quad: corners in [-1, 1].
  glGenVertexArrays(1, &g.sphereVao);
  glGenBuffers(1, &g.sphereQuadVbo);
  glBindVertexArray(g.sphereVao);
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBindBuffer(GL_ARRAY_BUFFER, g.sphereQuadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
  glEnableVertexAttribArray(1);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribDivisor(2, 1);
  // Quad lists.
  glGenVertexArrays(1, &g.quadVao);
  glGenBuffers(1, &g.quadVbo);
  glGenBuffers(1, &g.quadIbo);
  glBindVertexArray(g.quadVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.quadVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.quadIbo);
  const GLsizei stride = sizeof(DrawVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, pos));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(DrawVertex, color));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(DrawVertex, outline));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, mode));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(DrawVertex, outlineWidth));
  glBindVertexArray(0);
  // A white texture stands in for missing ones.
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  glGenTextures(1, &g.whiteTex);
  glBindTexture(GL_TEXTURE_2D, g.whiteTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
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
  if (!ready_) return;
  // Objects die with the context; forget the handles so a new context
  // uploads again.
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
  std::stable_sort(passes_.begin(), passes_.end(), [](const Pass& a, const Pass& b) { return a.order < b.order; });
  return nextPass_++;
}

void Renderer::RemovePass(int id) {
  passes_.erase(std::remove_if(passes_.begin(), passes_.end(), [&](const Pass& p) { return p.id == id; }),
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
  std::vector<const Texture*> used;
  MaterialLibrary::Get().ForEach([&](Material& m) {
    used.push_back(m.mainTex);
    used.push_back(m.emissionMap);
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
    // 1) The view, with the screen shake in camera space.
    const glm::mat4 view = glm::translate(glm::mat4(1), -glm::vec3(shake_.x, shake_.y, -shake_.z)) * cam->viewMatrix();
    const glm::mat4 proj = cam->projectionMatrix();
    const glm::mat4 vp = proj * view;
    const glm::mat4 invView = glm::inverse(view);
    const glm::vec3 camPos = glm::vec3(invView[3]);
    const glm::vec3 camForward = -glm::vec3(invView[2]);
    const Frustum frustum(vp);
    Light* light = Light::main();
    const glm::vec3 lightDir = light ? glm::normalize(light->direction()) : glm::normalize(glm::vec3(0.3f, -1, 0.5f));
    const Color lc = light ? light->color * light->intensity : Color(0, 0, 0, 1);
    const Color amb = RenderSettings::ambientLight;
    const float fogMode = RenderSettings::fog ? float(int(RenderSettings::fogMode) + 1) : 0.f;
    const Color fc = RenderSettings::fogColor;
    auto commonUniforms = [&](Program& p) {
      glUniform3f(p.U("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
      glUniform3f(p.U("uLightColor"), lc.r, lc.g, lc.b);
      glUniform3f(p.U("uAmbient"), amb.r, amb.g, amb.b);
      glUniform3f(p.U("uCamPos"), camPos.x, camPos.y, camPos.z);
      glUniform4f(p.U("uFogColor"), fc.r, fc.g, fc.b, fc.a);
      glUniform4f(p.U("uFog"), fogMode, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                  RenderSettings::fogDensity);
    };

    // 2) Group the renderers by mesh, material and tint; cull by bounds.
    for (auto& grp : g.groups) {
      grp.data.clear();
      grp.count = 0;
    }
    const float pixelsPerUnitAtDepth1 = proj[1][1] * 0.5f * float(height_);
    for (MeshRenderer* r : RenderWorld::Get().meshes) {
      Mesh* mesh = r->mesh;
      Material* mat = r->material;
      if (!mesh || !mat || mesh->indices.empty()) continue;
      const glm::mat4 m = r->transform().localToWorldMatrix();
      const glm::vec3 c = glm::vec3(m * glm::vec4(mesh->boundsCenter, 1));
      const float scale = MaxScale(m);
      if (!frustum.Sphere(c, mesh->boundsRadius * scale)) continue;
      if (mesh->lod) {
        const float depth = std::max(1e-3f, glm::dot(c - camPos, camForward));
        if (2 * mesh->boundsRadius * scale * pixelsPerUnitAtDepth1 / depth < mesh->lodPixels) mesh = mesh->lod;
      }
      const uint32_t tint = PackColor(r->tint);
      const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(mesh)) * 1000003u) ^
                           (uint64_t(reinterpret_cast<uintptr_t>(mat)) * 7919u) ^ (uint64_t(tint) << 1);
      auto it = g.groupIndex.find(key);
      size_t gi;
      if (it == g.groupIndex.end() || g.groups[it->second].mesh != mesh || g.groups[it->second].material != mat ||
          g.groups[it->second].tint != tint) {
        gi = g.groups.size();
        Impl::Group ng;
        ng.mesh = mesh;
        ng.material = mat;
        ng.tint = tint;
        ng.impostor = mesh->sphereImpostor;
        g.groups.push_back(std::move(ng));
        g.groupIndex[key] = gi;
      } else {
        gi = it->second;
      }
      Impl::Group& grp = g.groups[gi];
      if (grp.impostor) {
        const glm::quat q = r->transform().rotation();
        const float rad = 0.5f * scale;
        grp.data.insert(grp.data.end(), {c.x, c.y, c.z, rad, q.x, q.y, q.z, q.w});
      } else {
        const float* p = glm::value_ptr(m);
        grp.data.insert(grp.data.end(), p, p + 16);
      }
      const float depth = glm::dot(c - camPos, camForward);
      if (grp.count == 0 || depth < grp.nearest) grp.nearest = depth;
      if (grp.count == 0 || depth > grp.farthest) grp.farthest = depth;
      ++grp.count;
    }
    std::vector<Impl::Group*> order;
    for (auto& grp : g.groups) {
      if (grp.count > 0) order.push_back(&grp);
    }
    // Opaque groups near to far, so hidden pixels fail the depth test before
    // shading; transparent ones far to near, for blending.
    std::sort(order.begin(), order.end(), [](const Impl::Group* a, const Impl::Group* b) {
      const bool ta = a->material->transparent(), tb = b->material->transparent();
      if (ta != tb) return !ta;
      if (ta) return a->farthest > b->farthest;
      return a->nearest < b->nearest;
    });
    g.instanceData.clear();
    for (Impl::Group* grp : order) {
      grp->offset = g.instanceData.size() * sizeof(float);
      g.instanceData.insert(g.instanceData.end(), grp->data.begin(), grp->data.end());
    }
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    const size_t bytes = g.instanceData.size() * sizeof(float);
    if (bytes > g.instanceCapacity) {
      g.instanceCapacity = std::max(bytes, g.instanceCapacity * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else {
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), g.instanceData.data());

    // 3) Draw the groups.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the view flips z, which mirrors the winding
    const glm::mat3 eyeToWorld = glm::mat3(invView);
    for (Impl::Group* grp : order) {
      Material& mat = *grp->material;
      const Color tint = Color::FromBytes(int(grp->tint & 255), int((grp->tint >> 8) & 255),
                                          int((grp->tint >> 16) & 255), int(grp->tint >> 24));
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
      const float lit = (mat.shader == ShaderKind::Standard || mat.shader == ShaderKind::Transparent) ? 1.f : 0.f;
      const Color em = particleLike ? Color(0, 0, 0, 1) : mat.emission;
      if (grp->impostor) {
        Program& p = g.sphere;
        glUseProgram(p.id);
        commonUniforms(p);
        glDisable(GL_CULL_FACE);
        glUniformMatrix4fv(p.U("uView"), 1, GL_FALSE, glm::value_ptr(view));
        glUniformMatrix4fv(p.U("uProj"), 1, GL_FALSE, glm::value_ptr(proj));
        glUniformMatrix3fv(p.U("uEyeToWorld"), 1, GL_FALSE, glm::value_ptr(eyeToWorld));
        glUniform1f(p.U("uViewportH"), float(height_));
        glUniform1f(p.U("uTexSize"), mat.mainTex ? float(std::max(mat.mainTex->width(), mat.mainTex->height())) : 1.f);
        glUniform1f(p.U("uHasTex"), (mat.mainTex || mat.emissionMap) ? 1.f : 0.f);
        glUniform1f(p.U("uLit"), lit);
        glUniform4f(p.U("uColor"), col.r, col.g, col.b, col.a);
        glUniform3f(p.U("uEmission"), em.r, em.g, em.b);
        glUniform1f(p.U("uMetallic"), mat.metallic);
        glUniform1f(p.U("uGloss"), mat.glossiness);
        glUniform1i(p.U("uMainTex"), 0);
        glUniform1i(p.U("uEmissionTex"), 1);
        g.Bind(0, mat.mainTex);
        g.Bind(1, mat.emissionMap);
        glBindVertexArray(g.sphereVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, (void*)grp->offset);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, (void*)(grp->offset + 16));
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, grp->count);
        stats.impostors += grp->count;
      } else {
        Program& p = g.mesh;
        glUseProgram(p.id);
        commonUniforms(p);
        if (mat.transparent()) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        glUniformMatrix4fv(p.U("uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
        glUniform2f(p.U("uTiling"), mat.tiling.x, mat.tiling.y);
        glUniform1f(p.U("uLit"), lit);
        glUniform4f(p.U("uColor"), col.r, col.g, col.b, col.a);
        glUniform3f(p.U("uEmission"), em.r, em.g, em.b);
        glUniform1f(p.U("uMetallic"), mat.metallic);
        glUniform1f(p.U("uGloss"), mat.glossiness);
        glUniform1i(p.U("uMainTex"), 0);
        glUniform1i(p.U("uEmissionTex"), 1);
        g.Bind(0, mat.mainTex);
        g.Bind(1, mat.emissionMap ? mat.emissionMap : nullptr);
        g.Upload(*grp->mesh);
        glBindVertexArray(grp->mesh->gpuVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        for (int i = 0; i < 4; ++i)
          glVertexAttribPointer(GLuint(3 + i), 4, GL_FLOAT, GL_FALSE, 64, (void*)(grp->offset + size_t(i) * 16));
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(grp->mesh->indices.size()), GL_UNSIGNED_INT, nullptr,
                                grp->count);
        stats.meshInstances += grp->count;
      }
      ++g.drawCalls;
    }
    glBindVertexArray(0);

    // 4) Trails, particles and the world passes as camera-facing quads.
    const glm::vec3 camRight = glm::vec3(invView[0]), camUp = glm::vec3(invView[1]);
    const double now = Time::time();
    for (TrailRenderer* tr : RenderWorld::Get().trails) {
      tr->Sample(now);
      const int n = tr->count();
      if (n < 1) continue;
      Material* mat = tr->material;
      const Color base = mat ? (mat->shader == ShaderKind::Additive || mat->shader == ShaderKind::AlphaBlended
                                    ? mat->tint * 2.f
                                    : mat->albedo)
                             : Color(1, 1, 1, 1);
      const BlendMode blend = mat && mat->shader == ShaderKind::Additive ? BlendMode::Additive : BlendMode::Alpha;
      Texture* tex = mat ? mat->mainTex : nullptr;
      const QuadMode mode = tex ? QuadMode::Sprite : QuadMode::Solid;
      // Points from the head (the object now) back to the oldest sample.
      glm::vec3 pts[TrailRenderer::kCapacity + 1];
      float ages[TrailRenderer::kCapacity + 1];
      int m = 0;
      pts[m] = tr->transform().position();
      ages[m++] = 0;
      for (int i = n - 1; i >= 0; --i) {
        const auto& p = tr->point(i);
        if (glm::distance(p.pos, pts[m - 1]) < 1e-4f) continue;
        pts[m] = p.pos;
        ages[m++] = float(now - p.time);
      }
      if (m < 2) continue;
      const float life = std::max(1e-3f, tr->time);
      glm::vec3 prevL(0), prevR(0);
      Color prevC;
      float prevU = 0;
      for (int i = 0; i < m; ++i) {
        const float a = std::clamp(ages[i] / life, 0.f, 1.f);
        const float w = (tr->startWidth + (tr->endWidth - tr->startWidth) * a) * 0.5f;
        const glm::vec3 dirSeg = i + 1 < m ? pts[i] - pts[i + 1] : pts[i - 1] - pts[i];
        glm::vec3 side = glm::cross(dirSeg, camPos - pts[i]);
        const float sl = glm::length(side);
        side = sl > 1e-6f ? side / sl * w : camRight * w;
        const Color gc = Color::Lerp(tr->startColor, tr->endColor, a);
        const Color c(gc.r * base.r, gc.g * base.g, gc.b * base.b, gc.a * base.a);
        const glm::vec3 L = pts[i] - side, R = pts[i] + side;
        if (i > 0) {
          const glm::vec3 q[4] = {prevL, prevR, R, L};
          const glm::vec2 uv[4] = {{prevU, 0}, {prevU, 1}, {a, 1}, {a, 0}};
          // Colour along the strip: average of the two ends of the segment.
          g.world.Quad(q, uv, PackColor(Color::Lerp(prevC, c, 0.5f)), tex, mode, blend);
        }
        prevL = L;
        prevR = R;
        prevC = c;
        prevU = a;
      }
    }
    for (ParticleBurst* pb : RenderWorld::Get().particles) {
      if (pb->particles().empty()) continue;
      Material* mat = pb->material ? pb->material : &g.particleMaterial;
      Texture* tex = mat->mainTex ? mat->mainTex : (pb->texture ? pb->texture : g.defaultParticle);
      const bool particleShader = mat->shader == ShaderKind::Additive || mat->shader == ShaderKind::AlphaBlended;
      const Color base = particleShader ? mat->tint * 2.f : mat->albedo;
      const bool additive = pb->material ? mat->shader == ShaderKind::Additive : pb->blend != "Alpha";
      const BlendMode blend = additive ? BlendMode::Additive : BlendMode::Alpha;
      for (const auto& p : pb->particles()) {
        const glm::vec3 c = pb->ParticleWorld(p);
        const float s = pb->ParticleSize(p) * 0.5f;
        if (s <= 0 || !frustum.Sphere(c, s * 1.5f)) continue;
        const float cr = std::cos(p.rot) * s, sr = std::sin(p.rot) * s;
        const glm::vec3 ax = camRight * cr + camUp * sr, ay = -camRight * sr + camUp * cr;
        const glm::vec3 q[4] = {c - ax - ay, c + ax - ay, c + ax + ay, c - ax + ay};
        const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const Color pc = pb->ParticleColor(p);
        g.world.Quad(q, uv, PackColor(Color(pc.r * base.r, pc.g * base.g, pc.b * base.b, pc.a * base.a)), tex,
                     QuadMode::Sprite, blend);
      }
    }
    for (auto& pass : passes_) {
      if (pass.world) pass.world(g.world, *cam);
    }
    if (!g.world.commands.empty()) {
      Program& p = g.quad;
      glUseProgram(p.id);
      commonUniforms(p);
      glUniformMatrix4fv(p.U("uMVP"), 1, GL_FALSE, glm::value_ptr(vp));
      glUniform1f(p.U("uUseFog"), 1.f);
      glDisable(GL_CULL_FACE);
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      // Drawn in the order added (trails, particles, then world texts).
      g.DrawQuads(p, g.world);
      stats.quads += int(g.world.indices.size() / 6);
    }
  }

  // 5) Screen passes, in pixels.
  for (auto& pass : passes_) {
    if (pass.screen) pass.screen(g.screen);
  }
  if (!g.screen.commands.empty()) {
    Program& p = g.quad;
    glUseProgram(p.id);
    const glm::mat4 ortho = glm::ortho(0.f, float(width_), 0.f, float(height_), -1.f, 1.f);
    glUniformMatrix4fv(p.U("uMVP"), 1, GL_FALSE, glm::value_ptr(ortho));
    glUniform1f(p.U("uUseFog"), 0.f);
    glUniform4f(p.U("uFog"), 0, 0, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    g.DrawQuads(p, g.screen);
    stats.quads += int(g.screen.indices.size() / 6);
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  stats.drawCalls = g.drawCalls;
  stats.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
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
