// Quad lists: trails, particles, world texts and the UI.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in float aMode;
layout(location = 5) in float aOutlineWidth;
uniform mat4 uMVP;
uniform vec3 uCamPos;
out vec2 vUV;
out vec4 vColor;
out vec4 vOutline;
out float vMode;
out float vOutlineWidth;
out vec3 vPos;
out float vCamDist;
void main() {
  vUV = aUV;
  vColor = aColor;
  vOutline = aOutline;
  vMode = aMode;
  vOutlineWidth = aOutlineWidth;
  vPos = aPos;
  vCamDist = length(aPos - uCamPos);
  gl_Position = uMVP * vec4(aPos, 1.0);
}
