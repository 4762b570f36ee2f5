/*
 * Registers the three component types and then the physics section; the flag is set first, so a
 * repeated or nested call returns at once.
 */
#include "engine/physics/physics_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(Rigidbody);
MD_DECLARE_TYPE(SphereCollider);
MD_DECLARE_TYPE(BoxCollider);
void RegisterPhysicsSection();

void RegisterPhysicsTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_Rigidbody();
  RegisterType_SphereCollider();
  RegisterType_BoxCollider();
  RegisterPhysicsSection();
}

}  // namespace md
