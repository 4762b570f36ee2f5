/*
 * Registers the virtual camera and the brain as component types, on the first call only.
 */
#include "engine/camera/camera_types.h"

#include "engine/core/registry.h"

namespace md {

MD_DECLARE_TYPE(VirtualCamera);
MD_DECLARE_TYPE(CameraBrain);

void RegisterCameraTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterType_VirtualCamera();
  RegisterType_CameraBrain();
}

}  // namespace md
