/*
 * Registers the Animator component type a single time, however often it is asked to.
 */
#include "engine/tween/tween_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(Animator);

void RegisterTweenTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_Animator();
}

}  // namespace md
