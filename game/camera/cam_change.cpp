#include "game/camera/cam_change.h"

#include "engine/core/registry.h"

namespace md {

MD_REGISTER(CamChange) {}

}  // namespace md
