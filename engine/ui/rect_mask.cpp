/*
 * Registers the mask component with an empty body, binding no fields.
 */
#include "engine/ui/rect_mask.h"

#include "engine/core/registry.h"

namespace md {

MD_REGISTER(RectMask) {}

}  // namespace md
