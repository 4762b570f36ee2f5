/*
 * Keeps the list of enabled virtual cameras and moves each one towards its follow target when
 * UpdateCamera is called. Enabling adds a camera with a fresh stamp and arms a snap; disabling
 * removes it, so the list holds no disabled camera. Position is settled first and rotation then
 * aims from the new position.
 */
#include "engine/camera/virtual_camera.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/core/portable_math.h"
#include "engine/core/registry.h"

namespace md {

namespace {

std::vector<VirtualCamera*>& Cameras() {
  static std::vector<VirtualCamera*> v;
  return v;
}
uint64_t gStamp = 0;

// A damped approach that covers 99% of the way in `time` seconds.
float Damp(float delta, float time, float dt) {
  // The factor -4.605 leaves about 1% of the delta after `time` seconds; after half that time
  // about 10% is left.
  if (time <= 0 || dt <= 0) return dt <= 0 && time > 0 ? 0.f : delta;
  return delta * (1.f - pmath::Exp(-4.605f * dt / time));
}

}  // namespace

const std::vector<VirtualCamera*>& VirtualCamera::Active() {
  return Cameras();
}

void VirtualCamera::OnEnable() {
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
    if (snap_) {
      p = want;
    } else {
      // An axis with a followAxes weight of 0 has a delta of 0 here, so damping leaves it alone.
      const glm::vec3 d = want - p;
      p += glm::vec3(Damp(d.x, damping.x, dt), Damp(d.y, damping.y, dt), Damp(d.z, damping.z, dt));
    }
    t.SetPosition(p);
  }
  if (lookAt && !lookAt->isDestroyed()) {
    const glm::vec3 dir = lookAt->transform().position() - t.position();
    if (glm::dot(dir, dir) > 1e-8f)
      t.SetRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
  }
  // Cleared even when there is no follow target, so a target assigned after the first update is
  // approached with damping.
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

}  // namespace md
