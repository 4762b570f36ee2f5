// Sphere impostors: a ray-sphere hit per pixel gives the normal and, with
// EXACT_DEPTH, the depth (else the quad's, see sphere.vert); the textures
// (MAIN_MAP, EMISSION_MAP) wrap by longitude and latitude in the ball's own
// frame; the mark (DECAL_MAP) faces the eye over the ball's outline. Needs
// lighting.glsl.
in vec3 vEyePos;
in vec3 vEyeCenter;
in float vRadius;
in vec4 vRot;
in float vLod;
uniform mat4 uProj;
uniform mat3 uEyeToWorld;
uniform vec3 uLightDirEye;  // the direction the light travels, in the eye's frame
uniform vec3 uUpEye;        // the world's up in the eye's frame
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uMetallic;
uniform float uGloss;
uniform sampler2D uMainTex;
uniform sampler2D uEmissionTex;
#ifdef DECAL_MAP
uniform sampler2D uDecalTex;
uniform float uDecalLodBias;  // the mark's mip level over the textures' (vLod)
#endif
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
#ifdef EXACT_DEPTH
  vec4 clip = uProj * vec4(hit, 1.0);
  gl_FragDepth = clamp((clip.z / clip.w) * 0.5 + 0.5, 0.0, 1.0);
#endif
#if defined(MAIN_MAP) || defined(EMISSION_MAP)
  vec3 o = Unrotate(vRot, uEyeToWorld * nEye);
  vec2 uv = vec2(atan(o.z, o.x) * 0.15915494 + 0.5, acos(clamp(o.y, -1.0, 1.0)) * 0.31830989);
#endif
#ifdef MAIN_MAP
  vec4 tex = textureLod(uMainTex, uv, max(vLod, 0.0));
#else
  vec4 tex = vec4(1.0);
#endif
#ifdef EMISSION_MAP
  vec3 emissionTex = textureLod(uEmissionTex, uv, max(vLod, 0.0)).rgb;
#else
  vec3 emissionTex = vec3(1.0);
#endif
  vec4 albedo = uColor * tex;
  // Lit in the eye's frame: the same light as the world's.
  vec3 c = ShadeIn(albedo.rgb, nEye, -dir, -uLightDirEye, uUpEye, uMetallic, uGloss) +
           uEmission * emissionTex;
#ifdef DECAL_MAP
  // Across the outline's disc, -1 to 1 from left to right and bottom to
  // top, seen along the ray to the ball's centre (off the view's axis the
  // outline is round about that ray, not about the eye's z).
  vec3 toBall = normalize(vEyeCenter);
  vec3 across = normalize(cross(toBall, vec3(0.0, 1.0, 0.0)));
  vec2 onDisc = vec2(dot(nEye, across), dot(nEye, cross(across, toBall)));
  vec4 mark = textureLod(uDecalTex, onDisc * 0.5 + 0.5, max(0.0, vLod + uDecalLodBias));
  c = mix(c, mark.rgb, mark.a);
#endif
  float f = FogFactor(t);
  oColor = vec4(mix(uFogColor.rgb, c, f), albedo.a);
}
