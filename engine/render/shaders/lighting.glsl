// Shared by the fragment shaders: a soft directional light, a sky/ground
// ambient, a Blinn-Phong highlight driven by glossiness, a rim, and fog.
// A build may fix the lighting (LIT_FIXED, with UNLIT for none) and the fog
// (FOG_FIXED, with FOG_LINEAR, FOG_EXP or FOG_EXP2, none for no fog) instead
// of reading uLit and uFog.x: a software rasteriser runs every side of a
// branch on a uniform, so a fixed build skips the paths it does not take.
// The general textured build (TEXTURED) reads every texture; a build for
// one material reads only those it has (MAIN_MAP, EMISSION_MAP, DECAL_MAP).
#ifdef TEXTURED
#define MAIN_MAP 1
#define EMISSION_MAP 1
#define DECAL_MAP 1
#endif
uniform vec3 uLightDir;     // the direction the light travels (world)
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec4 uFogColor;
uniform vec4 uFog;          // mode (0 off, 1 linear, 2 exp, 3 exp2), start, end, density
uniform float uLit;
// The surface's colour for its normal `n` and the direction `v` to the eye,
// with `l` the direction to the light and `up` the world's up, all four in
// one frame (the eye's spares a shader turning its normals into the world).
vec3 ShadeIn(vec3 albedo, vec3 n, vec3 v, vec3 l, vec3 up, float metallic, float gloss) {
#ifdef UNLIT
  return albedo;
#else
#ifndef LIT_FIXED
  if (uLit < 0.5) return albedo;
#endif
  float ndl = dot(n, l);
  float diffuse = clamp(ndl * 0.75 + 0.25, 0.0, 1.0);
  vec3 sky = uAmbient * 1.15;
  vec3 ground = uAmbient * 0.6;
  vec3 ambient = mix(ground, sky, dot(n, up) * 0.5 + 0.5);
  vec3 h = normalize(l + v);
  float power = exp2(gloss * 6.0 + 2.0);
  float specular = pow(max(dot(n, h), 0.0), power) * (0.15 + gloss * 0.85) * step(0.0, ndl);
  vec3 specColor = mix(vec3(0.25), albedo, metallic);
  float facing = 1.0 - clamp(dot(n, v), 0.0, 1.0);
  float rim = facing * facing * facing * 0.25;
  vec3 base = albedo * (1.0 - metallic * 0.6);
  return base * (ambient + diffuse * uLightColor) + specular * specColor * uLightColor + rim * (ambient + uLightColor) * albedo;
#endif
}
// The same with `n` and `v` in the world.
vec3 Shade(vec3 albedo, vec3 n, vec3 v, float metallic, float gloss) {
  return ShadeIn(albedo, n, v, -uLightDir, vec3(0.0, 1.0, 0.0), metallic, gloss);
}
float FogFactor(float d) {
#if defined(FOG_LINEAR)
  return clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0);
#elif defined(FOG_EXP)
  return clamp(exp(-uFog.w * d), 0.0, 1.0);
#elif defined(FOG_EXP2)
  float e = uFog.w * d;
  return clamp(exp(-e * e), 0.0, 1.0);
#elif defined(FOG_FIXED)
  return 1.0;
#else
  if (uFog.x < 0.5) return 1.0;
  if (uFog.x < 1.5) return clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-4), 0.0, 1.0);
  if (uFog.x < 2.5) return clamp(exp(-uFog.w * d), 0.0, 1.0);
  float e = uFog.w * d;
  return clamp(exp(-e * e), 0.0, 1.0);
#endif
}
