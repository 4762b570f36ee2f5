// Meshes, one instance per model matrix (attributes 3-6).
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
#ifdef TEXTURED
#define DECAL_MAP 1  // as lighting.glsl, which only the fragment shader has
#endif
#ifdef DECAL_MAP
uniform mat4 uView;
out vec2 vDecalUV;
#endif
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  // The cofactor matrix: the inverse transpose up to scale, without a division.
  mat3 a = mat3(m);
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  vNormal = cof * aNormal;
  vUV = aUV * uTiling;
#ifdef DECAL_MAP
  // The mark faces the eye: the offset from the instance's origin across
  // the ray to it (in the eye's frame), over the instance's size (its
  // model's unit).
  vec3 toOrigin = normalize((uView * vec4(iM3.xyz, 1.0)).xyz);
  vec3 across = normalize(cross(toOrigin, vec3(0.0, 1.0, 0.0)));
  vec3 off = mat3(uView) * (w.xyz - iM3.xyz);
  vDecalUV = vec2(dot(off, across), dot(off, cross(across, toOrigin))) / max(length(a[0]), 1e-6) + 0.5;
#endif
  gl_Position = uViewProj * w;
}
