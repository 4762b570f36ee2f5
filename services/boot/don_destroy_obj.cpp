/*
 * Asks the engine on waking to keep the whole object, not just this component.
 */
#include "services/boot/don_destroy_obj.h"

#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace md {

void DonDestroyObj::Awake() {
  Engine::current()->DontDestroyOnLoad(gameObject());
}

MD_REGISTER(DonDestroyObj) {}

}  // namespace md
