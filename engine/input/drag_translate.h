#pragma once
// DragTranslate: while enabled, moves its object in world space by the
// finger's movement on the plane through the object that faces the camera.
// The movement is smoothed: each frame covers the fraction
// 1 - exp(-damping x dt) of what is left to go (damping < 0: at once). With
// `useLimit`, a step that would put the object's x outside the open interval
// (-limit, +limit) is refused and dropped. Presses that began over the UI
// do not drag when `ignoreStartedOverGui` is set.
//
// Scene fields: camera (optional, default the main camera), damping, axes
// (a mask of world axes the drag may move, e.g. [1, 0, 0]), useLimit, limit,
// ignoreStartedOverGui.
#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace md {

class Camera;

class DragTranslate : public Component {
 public:
  Camera* camera = nullptr;
  float damping = 10.f;
  glm::vec3 axes{1, 1, 1};
  bool useLimit = false;
  float limit = 5.f;
  bool ignoreStartedOverGui = true;

  // World movement still to be applied.
  glm::vec3 remaining() const { return remaining_; }
  // Moves by one smoothing step of what is left, unless the limit refuses
  // it (called by Update).
  void Step(float dt);
  void AddWorldDelta(const glm::vec3& d) { remaining_ += d * axes; }

  void OnEnable() override;
  void Update() override;

 private:
  glm::vec3 remaining_{0.f};
  glm::vec2 last_{0.f};
};

}  // namespace md
