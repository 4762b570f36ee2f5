// Sphere impostors: a quad per ball wide enough for its outline, with the
// mip level its texture needs at that size.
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
  // The sphere's outline seen from the eye is wider than its radius: in the
  // plane through its centre facing the eye, a circle of r d / sqrt(d d - r r)
  // (1 % more for rounding).
  float s = r * d / sqrt(max(d * d - r * r, 1e-8)) * 1.01;
  vec3 dir = c / d;
  vec3 side = abs(dir.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 right = normalize(cross(dir, side));
  vec3 up = cross(right, dir);
  vec3 p = c + (right * aCorner.x + up * aCorner.y) * s;
#ifndef EXACT_DEPTH
  // A ball clear of every surface (the renderer tells) is drawn parallel to
  // the screen, 2 % of the radius behind the sphere's nearest point (the
  // same pixels, pushed along their rays): its depth is constant, so the
  // fragment shader writes none and hidden balls fail the depth test
  // before they are shaded. What such a ball touches (a wall, a floor) is
  // further along the rays through the ball than its surface, so behind
  // that plane, and the ball covers it as with the depth of each pixel;
  // balls cover one another nearest first. The 2 % keeps a pane the ball
  // leans against in front of it. EXACT_DEPTH (a ball that may cross a
  // surface) works the depth out per pixel instead.
  float zq = min(c.z + r * 0.98, -1e-4);
  p *= zq / min(p.z, -1e-6);
#endif
  vEyePos = p;
  vEyeCenter = c;
  vRadius = r;
  vRot = iRot;
  float pixels = 2.0 * r * uProj[1][1] / max(-c.z, 1e-3) * uViewportH * 0.5;
  // Below 0 when the texture is smaller than the ball on screen (the
  // fragment shader clamps it).
  vLod = log2(uTexSize / max(pixels * 2.0, 1.0));
  gl_Position = uProj * vec4(p, 1.0);
}
