/*
 * Update turns pointer movement into a world offset and adds it to remaining_; Step then works
 * that off frame by frame, so the object glides on after the finger lifts.
 */
#include "engine/input/drag_translate.h"

#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

namespace md {

void DragTranslate::OnEnable() {
  Input::Attach();
  remaining_ = glm::vec3(0);
  last_ = Input::pointerPosition();
}

void DragTranslate::Update() {
  const glm::vec2 pos = Input::pointerPosition();
  const bool accepted = !(ignoreStartedOverGui && Input::pressStartedOverUi());
  // The frame of the press is left out, since last_ may still hold a position far from where the
  // finger landed.
  if (Input::GetPointer() && accepted && !Input::GetPointerDown()) {
    const glm::vec2 d = pos - last_;
    Camera* cam = camera ? camera : Camera::main();
    if (cam && (d.x != 0 || d.y != 0)) {
      // The finger's movement on the plane through the object facing the camera.
      const glm::vec3 sp = cam->WorldToScreenPoint(transform().position());
      const glm::vec3 a = cam->ScreenToWorldPoint(sp);
      const glm::vec3 b = cam->ScreenToWorldPoint(glm::vec3(glm::vec2(sp) + d, sp.z));
      AddWorldDelta(b - a);
    }
  }
  last_ = pos;
  Step(Time::deltaTime());
}

void DragTranslate::Step(float dt) {
  // With damping 10 and dt 0.02 this is 1 - exp(-0.2), about 0.18 of what is left.
  const float f = damping < 0 ? 1.f : 1.f - pmath::Exp(-damping * dt);
  const glm::vec3 step = remaining_ * f;
  // Taken off before the limit is checked, so a refused step is not tried again.
  remaining_ -= step;
  if (step == glm::vec3(0)) return;
  const glm::vec3 next = transform().position() + step;
  if (useLimit && !(next.x > -limit && next.x < limit)) return;  // refused: dropped
  transform().SetPosition(next);
}

MD_REGISTER(DragTranslate) {
  t.Field("camera", &DragTranslate::camera);
  t.Field("damping", &DragTranslate::damping);
  t.Field("axes", &DragTranslate::axes);
  t.Field("useLimit", &DragTranslate::useLimit);
  t.Field("limit", &DragTranslate::limit);
  t.Field("ignoreStartedOverGui", &DragTranslate::ignoreStartedOverGui);
}

}  // namespace md
