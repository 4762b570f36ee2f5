/*
 * Hands the two input component types to the registry, with a static flag guarding against
 * repeats.
 */
#include "engine/input/input_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(FingerTracker);
MD_DECLARE_TYPE(DragTranslate);

void RegisterInputTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_FingerTracker();
  RegisterType_DragTranslate();
}

}  // namespace md
