// Meshes: textured albedo and emission (MAIN_MAP, EMISSION_MAP), lit, a
// mark facing the eye over the instance's middle (DECAL_MAP), with fog.
// Needs lighting.glsl.
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uMetallic;
uniform float uGloss;
uniform sampler2D uMainTex;
uniform sampler2D uEmissionTex;
#ifdef DECAL_MAP
in vec2 vDecalUV;
uniform sampler2D uDecalTex;
#endif
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCamPos - vWorld);
#ifdef MAIN_MAP
  vec4 albedo = uColor * texture(uMainTex, vUV);
#else
  vec4 albedo = uColor;  // no texture: white
#endif
#ifdef EMISSION_MAP
  vec3 emission = uEmission * texture(uEmissionTex, vUV).rgb;
#else
  vec3 emission = uEmission;
#endif
  vec3 c = Shade(albedo.rgb, n, v, uMetallic, uGloss) + emission;
#ifdef DECAL_MAP
  vec4 mark = texture(uDecalTex, vDecalUV);
  c = mix(c, mark.rgb, mark.a);
#endif
  float f = FogFactor(length(vWorld - uCamPos));
  oColor = vec4(mix(uFogColor.rgb, c, f), albedo.a);
}
