/*
 * Picks one virtual camera per LateUpdate and writes its view to the object the brain sits on. All
 * active cameras are updated first, then the best is chosen, then a change of choice starts a
 * blend or a cut, and last the resulting pose is applied. The pose written in one frame is what
 * Current reads back in the next, so the object's own transform serves as the starting point of a
 * new blend.
 */
#include "engine/camera/camera_brain.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera/virtual_camera.h"
#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"

namespace md {

// The raw pointer is handed out only while the weak life token holds, so an expired camera reads
// as none instead of as a dangling pointer.
VirtualCamera* CameraBrain::liveCamera() const {
  return liveLife_.expired() ? nullptr : live_;
}

void CameraBrain::Awake() {
  if (blendCurve != "EaseInOut" && blendCurve != "Linear")
    spdlog::warn("{}: CameraBrain.blendCurve '{}' is not EaseInOut or Linear; easing in and out",
                 gameObject()->path(), blendCurve);
}

void CameraBrain::OnEnable() {
  // Forgetting the live camera makes the next LateUpdate cut to its choice, as there is nothing to
  // blend from.
  live_ = nullptr;
  liveLife_.reset();
  blending_ = false;
}

CameraBrain::Pose CameraBrain::Current() const {
  Pose p;
  p.position = transform().position();
  p.rotation = transform().rotation();
  if (const Camera* c = gameObject()->GetComponent<Camera>()) p.fov = c->fieldOfView;
  return p;
}

void CameraBrain::Apply(const Pose& p) {
  transform().SetPositionAndRotation(p.position, p.rotation);
  if (Camera* c = gameObject()->GetComponent<Camera>()) c->fieldOfView = p.fov;
}

void CameraBrain::LateUpdate() {
  const float dt = Time::deltaTime();
  // 1) Every active virtual camera follows its target.
  for (VirtualCamera* vc : VirtualCamera::Active()) vc->UpdateCamera(dt);
  // 2) The live camera: highest priority, then the latest activated.
  VirtualCamera* best = nullptr;
  for (VirtualCamera* vc : VirtualCamera::Active()) {
    if (!best || vc->priority > best->priority ||
        (vc->priority == best->priority && vc->activationStamp() > best->activationStamp()))
      best = vc;
  }
  // 3) A change starts a blend of the blend time in force now, or cuts.
  VirtualCamera* was = liveCamera();
  if (best != was) {
    if (was && best && defaultBlend > 0) {
      // Taken before this frame's pose is applied, so a change in the middle of a blend carries on
      // from the view last shown, without a jump.
      from_ = Current();
      blending_ = true;
      blendTime_ = 0;
      blendLength_ = defaultBlend;
    } else {
      blending_ = false;
      blendTime_ = 0;
      blendLength_ = 0;
    }
    live_ = best;
    liveLife_ = best ? best->life() : std::weak_ptr<void>();
  } else if (blending_) {
    blendTime_ += dt;
  }
  if (!best) return;
  // 4) Show the live camera, or the blend towards it.
  Pose target;
  target.position = best->transform().position();
  target.rotation = best->transform().rotation();
  target.fov = best->fieldOfView > 0 ? best->fieldOfView : Current().fov;
  if (blending_ && blendTime_ >= blendLength_) blending_ = false;
  if (!blending_) {
    Apply(target);
    return;
  }
  const float t = std::clamp(blendTime_ / blendLength_, 0.f, 1.f);
  // Any name but "Linear" eases: at 0.3 s of a 1.5 s blend t is 0.2 and w is 0.04 * 2.6 = 0.104.
  const float w = blendCurve == "Linear" ? t : t * t * (3 - 2 * t);
  Pose p;
  p.position = glm::mix(from_.position, target.position, w);
  p.rotation = pmath::Slerp(from_.rotation, target.rotation, w);
  p.fov = from_.fov + (target.fov - from_.fov) * w;
  Apply(p);
}

MD_REGISTER(CameraBrain) {
  t.Field("defaultBlend", &CameraBrain::defaultBlend);
  t.Field("blendCurve", &CameraBrain::blendCurve);
}

}  // namespace md
