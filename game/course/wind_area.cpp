/*
 * Pushes bodies that stay in the area; the direction is chosen on enabling and applied at each
 * stay callback.
 */
#include "game/course/wind_area.h"

#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"

namespace md {

void WindArea::OnEnable() {
  // An area at exactly x = 0 pushes towards positive x.
  forceValue = transform().position().x > 0 ? glm::vec3(-20, 0, 0) : glm::vec3(20, 0, 0);
}

void WindArea::OnTriggerStay(Collider* other) {
  if (Rigidbody* rb = other ? other->attachedRigidbody() : nullptr)
    rb->AddForce(forceValue, ForceMode::Force);
}

MD_REGISTER(WindArea) {
  t.Field("forceValue", &WindArea::forceValue);
}

}  // namespace md
