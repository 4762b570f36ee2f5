/*
 * Turns a lid between two local rotations with a tween. The flag is stored before the lid is
 * looked for, so GetBool reports the state last asked for, even without a lid or mid-swing.
 */
#include "game/balls/box_animator.h"

#include <spdlog/spdlog.h>

#include "engine/core/registry.h"

namespace md {

void BoxAnimator::SetBool(const std::string& name, bool value) {
  if (name != "IsOpen") {
    spdlog::warn("BoxAnimator on '{}': no parameter '{}'", gameObject()->name, name);
    return;
  }
  isOpen_ = value;
  if (!lid) return;
  // A swing still running would fight the new one over the same rotation.
  tw_.Kill();
  tw_ = tw::LocalRotate(lid->transform(), value ? openEuler : closedEuler, duration);
}

bool BoxAnimator::GetBool(const std::string& name) const {
  return name == "IsOpen" && isOpen_;
}

MD_REGISTER(BoxAnimator) {
  t.Field("lid", &BoxAnimator::lid);
  t.Field("openEuler", &BoxAnimator::openEuler);
  t.Field("closedEuler", &BoxAnimator::closedEuler);
  t.Field("duration", &BoxAnimator::duration);
}

}  // namespace md
