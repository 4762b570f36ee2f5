#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/render/screen.h"

namespace md {

namespace {
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> v;
  return v;
}
}  // namespace

Camera* Camera::main() {
  for (Camera* c : Cameras()) {
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  }
  return Cameras().empty() ? nullptr : Cameras().front();
}

void Camera::OnEnable() {
  Cameras().push_back(this);
}
void Camera::OnDisable() {
  Cameras().erase(std::remove(Cameras().begin(), Cameras().end(), this), Cameras().end());
}

float Camera::aspect() const {
  return float(Screen::width()) / float(Screen::height());
}

float Camera::FittedFieldOfView(float framedFov, float aspect) {
  const float fov = std::clamp(framedFov, 1.f, 179.f);
  if (!(aspect > 0) || aspect >= kFramedAspect) return fov;
  // Same half width at unit depth: tan(v/2) * aspect = tan(f/2) * framed.
  const float halfWidth = pmath::Tan(glm::radians(fov) * 0.5f) * kFramedAspect;
  return std::min(179.f, glm::degrees(2.f * pmath::Atan(halfWidth / aspect)));
}

float Camera::FittedOrthographicSize(float framedSize, float aspect) {
  if (!(aspect > 0) || aspect >= kFramedAspect) return framedSize;
  return framedSize * kFramedAspect / aspect;
}

glm::mat4 Camera::viewMatrix() const {
  // Our worlds are left-handed (z away from the viewer); flipping z maps the
  // camera's forward onto OpenGL's -z and keeps x to the right on screen.
  const Transform& t = transform();
  glm::mat4 world = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
  return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix() const {
  const float n = std::max(1e-4f, nearClipPlane), f = std::max(n * 1.001f, farClipPlane);
  const float a = aspect();
  if (orthographic) {
    const float h = FittedOrthographicSize(orthographicSize, a), w = h * a;
    return glm::ortho(-w, w, -h, h, n, f);
  }
  return pmath::Perspective(glm::radians(FittedFieldOfView(fieldOfView, a)), a, n, f);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec4 eye = viewMatrix() * glm::vec4(world, 1);
  const glm::vec4 clip = projectionMatrix() * eye;
  // In perspective, w is zero for a point in the camera's own plane; it then maps to the screen
  // centre instead of dividing by zero.
  const glm::vec3 ndc = clip.w != 0 ? glm::vec3(clip) / clip.w : glm::vec3(0);
  return {(ndc.x * 0.5f + 0.5f) * Screen::width(), (ndc.y * 0.5f + 0.5f) * Screen::height(),
          -eye.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  const Ray r = ScreenPointToRay(glm::vec2(screen));
  // The ray's direction has unit length; convert distance along the view
  // axis into distance along the ray.
  const glm::vec3 fwd = transform().forward();
  // A ray 60 degrees off the axis has cosine 0.5, so depth 10 lies 20 units along it.
  const float cosA = std::max(1e-6f, glm::dot(r.direction, fwd));
  if (orthographic) return r.origin + fwd * (screen.z - nearClipPlane);
  // Depth counts from the camera, not from the near plane where the ray starts.
  return transform().position() + r.direction * (screen.z / cosA);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
  const glm::vec2 ndc(screen.x / Screen::width() * 2 - 1, screen.y / Screen::height() * 2 - 1);
  const glm::mat4 inv = glm::inverse(viewProjection());
  // Unprojects the pixel at both ends of the depth range, -1 (near) and 1 (far); dividing by w
  // then undoes the perspective.
  glm::vec4 a = inv * glm::vec4(ndc, -1, 1), b = inv * glm::vec4(ndc, 1, 1);
  a /= a.w;
  b /= b.w;
  Ray r;
  r.origin = glm::vec3(a);
  r.direction = glm::normalize(glm::vec3(b - a));
  return r;
}

MD_REGISTER(Camera) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("orthographic", &Camera::orthographic);
  t.Field("orthographicSize", &Camera::orthographicSize);
}

}  // namespace md
