/*
 * Holds both halves of the camera rig: virtual cameras that follow and look at targets, and the
 * brain that shows one of them. Enabled cameras enter a list private to this code, each with a
 * rising stamp. The brain's LateUpdate moves every listed camera, selects one by priority and
 * stamp, and applies its pose directly or mixed with the pose held when the choice changed. Since
 * cameras that are not shown are moved too, one that becomes live is already in place.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/camera/camera_brain.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/portable_math.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"

namespace md {

namespace {

std::vector<VirtualCamera*>& Cameras() {
  static std::vector<VirtualCamera*> v;
  return v;
}
uint64_t gStamp = 0;

// A damped approach that covers 99% of the way in `time` seconds.
float Damp(float delta, float time, float dt) {
  // With no damping time the whole delta is covered at once, even when dt is 0; with a damping
  // time, a dt of 0 moves nothing. Both cases return here, before the division by time.
  if (time <= 0 || dt <= 0) return dt <= 0 && time > 0 ? 0.f : delta;
  // The exponential makes the result independent of how time is sliced: for a time of 1 s, a step
  // of 0.5 s leaves a tenth of the delta, and two such steps leave a hundredth.
  return delta * (1.f - pmath::Exp(-4.605f * dt / time));
}

}  // namespace

void VirtualCamera::OnEnable() {
  // Enabling a camera again gives it a new, higher stamp, so it wins a tie against cameras of
  // equal priority that were enabled before it.
  stamp_ = ++gStamp;
  snap_ = true;
  Cameras().push_back(this);
}

void VirtualCamera::OnDisable() {
  Cameras().erase(std::remove(Cameras().begin(), Cameras().end(), this), Cameras().end());
}

void VirtualCamera::UpdateCamera(float dt) {
  Transform& t = transform();
  if (follow && !follow->isDestroyed()) {
    glm::vec3 p = t.position();
    // Axes the camera does not follow keep its own value.
    const glm::vec3 want = glm::mix(p, follow->transform().position() + followOffset, followAxes);
    // The first update after enabling jumps straight to the wanted place, so the camera doesn't
    // glide in from wherever it stood.
    if (snap_) {
      p = want;
    } else {
      const glm::vec3 d = want - p;
      p += glm::vec3(Damp(d.x, damping.x, dt), Damp(d.y, damping.y, dt), Damp(d.z, damping.z, dt));
    }
    t.SetPosition(p);
  }
  if (lookAt && !lookAt->isDestroyed()) {
    const glm::vec3 dir = lookAt->transform().position() - t.position();
    // A target at the camera's own position gives no direction to normalise, so the rotation is
    // left as it was. The position used here is the one just set by the follow step.
    if (glm::dot(dir, dir) > 1e-8f)
      t.SetRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
  }
  snap_ = false;
}

MD_REGISTER(VirtualCamera) {
  t.Field("follow", &VirtualCamera::follow);
  t.Field("lookAt", &VirtualCamera::lookAt);
  t.Field("followOffset", &VirtualCamera::followOffset);
  t.Field("damping", &VirtualCamera::damping);
  t.Field("followAxes", &VirtualCamera::followAxes);
  t.Field("priority", &VirtualCamera::priority);
  t.Field("fieldOfView", &VirtualCamera::fieldOfView);
}

// ---------------------------------------------------------------------------

VirtualCamera* CameraBrain::liveCamera() const {
  return liveLife_.expired() ? nullptr : live_;
}

void CameraBrain::Awake() {
  if (blendCurve != "EaseInOut" && blendCurve != "Linear")
    spdlog::warn("{}: CameraBrain.blendCurve '{}' is not EaseInOut or Linear; easing in and out",
                 gameObject()->path(), blendCurve);
}

void CameraBrain::OnEnable() {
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
  for (VirtualCamera* vc : Cameras()) vc->UpdateCamera(dt);
  // 2) The live camera: highest priority, then the latest activated.
  VirtualCamera* best = nullptr;
  for (VirtualCamera* vc : Cameras()) {
    if (!best || vc->priority > best->priority ||
        (vc->priority == best->priority && vc->activationStamp() > best->activationStamp()))
      best = vc;
  }
  // 3) A change starts a blend of the blend time in force now, or cuts.
  VirtualCamera* was = liveCamera();
  if (best != was) {
    // A blend needs a camera on both sides. With the first camera, or after the old one's life
    // token has expired, the view cuts.
    if (was && best && defaultBlend > 0) {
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
  // With no active camera the view stays where it was last put.
  if (!best) return;
  // 4) Show the live camera, or the blend towards it.
  Pose target;
  target.position = best->transform().position();
  target.rotation = best->transform().rotation();
  // A fieldOfView of 0 or less means the camera has no wish of its own, and the value now on the
  // Camera is kept.
  target.fov = best->fieldOfView > 0 ? best->fieldOfView : Current().fov;
  if (blending_ && blendTime_ >= blendLength_) blending_ = false;
  if (!blending_) {
    Apply(target);
    return;
  }
  const float t = std::clamp(blendTime_ / blendLength_, 0.f, 1.f);
  const float w = blendCurve == "Linear" ? t : t * t * (3 - 2 * t);
  Pose p;
  // The start pose is frozen while the target is read anew each frame, so the blend ends exactly
  // on a camera that moves meanwhile.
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
