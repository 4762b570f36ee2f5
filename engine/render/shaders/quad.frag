// Quad lists: a sprite, a distance-field glyph (with outline) or a solid
// colour, with fog in the world. Needs lighting.glsl. SOLID builds one for
// lists of solid colours only; FOG_FIXED without a fog mode one without fog.
in vec2 vUV;
in vec4 vColor;
in vec4 vOutline;
in float vMode;
in float vOutlineWidth;
in vec3 vPos;
in float vCamDist;  // a SOLID build's distance to the camera, by corner
uniform sampler2D uTex;
uniform sampler2D uFont;
uniform float uUseFog;
uniform float uAdditive;
out vec4 oColor;
void main() {
  vec4 c;
#ifdef SOLID
  c = vColor;
#else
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
#endif
#if !defined(FOG_FIXED)
  if (uUseFog > 0.5) {
    float f = FogFactor(length(vPos - uCamPos));
    c.rgb = uAdditive > 0.5 ? c.rgb * f : mix(uFogColor.rgb, c.rgb, f);
  }
#elif defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
#ifdef SOLID
  // Solid lists are trails, a few units long at most: the distance taken
  // at the corners and blended is off by hundredths of a unit, a thousandth
  // of the fog's range.
  float f = FogFactor(vCamDist);
#else
  float f = FogFactor(length(vPos - uCamPos));
#endif
  c.rgb = uAdditive > 0.5 ? c.rgb * f : mix(uFogColor.rgb, c.rgb, f);
#endif
  if (c.a <= 0.002) discard;
  oColor = c;
}
