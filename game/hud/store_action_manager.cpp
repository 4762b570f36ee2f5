#include "game/hud/store_action_manager.h"

#include "engine/core/registry.h"

namespace md {

StoreActionManager* StoreActionManager::instance = nullptr;

void StoreActionManager::Awake() {
  if (!instance) instance = this;
}

void StoreActionManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MD_REGISTER(StoreActionManager) {
}

}  // namespace md
