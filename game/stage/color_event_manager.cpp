/*
 * Keeps the first instance to awake as the shared one; a later duplicate neither replaces it nor
 * clears it when destroyed.
 */
#include "game/stage/color_event_manager.h"

#include "engine/core/registry.h"

namespace md {

ColorEventManager* ColorEventManager::instance = nullptr;

void ColorEventManager::Awake() {
  if (!instance) instance = this;
}

void ColorEventManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(ColorEventManager) {
  t.Op("OnChangeColor", &ColorEventManager::OnChangeColor);
}

}  // namespace md
