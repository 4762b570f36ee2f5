#pragma once
// The Camera component: the view that the renderer draws. Looks along its
// object's forward axis (+z), y up. The main camera is the enabled camera
// tagged "MainCamera", else the first enabled one.
//
// Scene fields: fieldOfView (vertical, degrees), nearClipPlane,
// farClipPlane, backgroundColor, orthographic, orthographicSize.
//
// Scenes are framed for a 9:16 portrait screen, and the field of view and
// orthographic size are the vertical ones of that shape. A screen narrower
// than 9:16 (most phones) keeps the horizontal view of the 9:16 screen, so
// the course's width stays in view and more shows above and below; a wider
// one (a tablet at 3:4) keeps the vertical view and shows more at the
// sides. Every camera and every blend between them goes through this fit.
#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

struct Ray {
  glm::vec3 origin{0.f};
  glm::vec3 direction{0.f, 0.f, 1.f};
};

class Camera : public Component {
 public:
  float fieldOfView = 60.f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Color backgroundColor = Color::FromBytes(49, 77, 121);
  bool orthographic = false;
  float orthographicSize = 5.f;

  static Camera* main();

  float aspect() const;
  // The width / height of the screen the scenes are framed for.
  static constexpr float kFramedAspect = 9.f / 16.f;
  // The vertical field of view (degrees) that shows on a screen of `aspect`
  // what `framedFov` shows on the framed screen: its horizontal view on a
  // narrower screen, `framedFov` itself on a wider one.
  static float FittedFieldOfView(float framedFov, float aspect);
  // The same for an orthographic half height.
  static float FittedOrthographicSize(float framedSize, float aspect);
  // World to eye space (eye space looks down -z, as OpenGL expects).
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;
  glm::mat4 viewProjection() const { return projectionMatrix() * viewMatrix(); }
  // Screen pixels (origin bottom-left) and depth in world units along the
  // view axis.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // `screen.z` is the distance in front of the camera.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  Ray ScreenPointToRay(const glm::vec2& screen) const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace md
